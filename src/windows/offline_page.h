#pragma once

// The offline page shown in the main window when the panel cannot be reached: the display
// title, a bilingual message, a retry button, the error code, and a retry every 10 seconds.

#include <string>
#include <string_view>

#include "webshell/window.h"

namespace windows {

// The status of a load cut short by a newer one: not an error to show.
inline constexpr int kLoadCancelled = 14;

// The address the offline page is loaded at. It has no platform origin, so the page cannot
// invoke host commands as if it were the panel, yet its script may still navigate away.
inline constexpr std::string_view kOfflinePageBase = "about:blank";

// Text with "&", "<", ">" and the double quote as HTML character references.
[[nodiscard]] std::string escape_html(std::string_view text);

// The offline page for a failed load with this status.
[[nodiscard]] std::string offline_page_html(std::string_view display_name, std::string_view start_url,
                                            int web_error_status);

// Installs the main window's handler for failed loads.
void install_offline_page(webshell::Window& main, std::string display_name, std::string start_url);

}  // namespace windows
