#pragma once

// The engine's load errors as the web error status numbers that pages and the offline page
// know (0 unknown ... 16 unexpected error).

#include <gio/gio.h>
#include <glib.h>

namespace webshell::gtk {

// The status for a failed load's GError.
[[nodiscard]] int web_error_status(const GError* error);

// The status for a load refused because of the server's certificate.
[[nodiscard]] int web_error_status(GTlsCertificateFlags errors);

}  // namespace webshell::gtk
