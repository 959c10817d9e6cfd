#pragma once

// The engine's load errors, and main-frame answers with an HTTP error status, as the web error
// status numbers that pages and the offline page know (0 unknown ... 16 unexpected error,
// 17 and 18 credentials for the server or the proxy required).

#include <gio/gio.h>
#include <glib.h>

#include <optional>

namespace webshell::gtk {

// The status for a failed load's GError.
[[nodiscard]] int web_error_status(const GError* error);

// The status for a load refused because of the server's certificate.
[[nodiscard]] int web_error_status(GTlsCertificateFlags errors);

// The status for a navigation whose main-frame answer has this HTTP status, or nothing when the
// answer is not an error (below 400): an error answer fails the navigation although it loads.
[[nodiscard]] std::optional<int> web_error_status_of_answer(unsigned http_status);

}  // namespace webshell::gtk
