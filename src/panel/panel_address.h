#pragma once

// What makes an address the panel's: the edition's panel address, the test that an address is
// https on the panel host, and the test that a window holds the application's own page.

#include <velto/edition.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "webshell/window.h"

namespace panel {

// The edition's built-in panel address.
inline constexpr std::string_view PANEL_URL = velto::edition::kPanelUrl;

// Why an address was refused: the panel address does not parse, the address does not parse by
// itself, or it is not https on the panel host.
enum class AddressRefusal { no_panel_address, bad_address, foreign_host };

// The address in the URL parser's serialised form when it is an https address whose host is
// the host of `panel_url` (port, user, path, query and fragment are not compared).
[[nodiscard]] platform::Result<std::string, AddressRefusal> check_panel_address(std::string_view url,
                                                                                std::string_view panel_url);

// Whether the address is an https address on the host of PANEL_URL.
[[nodiscard]] bool on_panel_host(std::string_view url);

// Whether the window is the main window and its webview currently shows an https address on
// the panel host. A failed address query counts as not the own page.
[[nodiscard]] bool is_own_page(const std::shared_ptr<webshell::Window>& window);

}  // namespace panel
