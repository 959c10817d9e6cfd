#include "panel/panel_address.h"

#include "weburl/url.h"

namespace panel {
namespace {

constexpr std::string_view kMainLabel = "main";

}  // namespace

platform::Result<std::string, AddressRefusal> check_panel_address(std::string_view url,
                                                                  std::string_view panel_url) {
  const auto panel = weburl::parse(panel_url);
  if (!panel) return platform::unexpected(AddressRefusal::no_panel_address);
  const auto address = weburl::parse(url);
  if (!address) return platform::unexpected(AddressRefusal::bad_address);
  if (address->scheme() != "https" || !address->has_host() || !panel->has_host() ||
      address->hostname() != panel->hostname())
    return platform::unexpected(AddressRefusal::foreign_host);
  return address->href();
}

bool on_panel_host(std::string_view url) {
  return check_panel_address(url, PANEL_URL).has_value();
}

bool is_own_page(const std::shared_ptr<webshell::Window>& window) {
  if (!window) return false;
  // The address the webview shows now, not the one the permission check saw.
  auto address = window->url();
  if (!address) return false;
  return on_panel_host(*address) && window->label() == kMainLabel;
}

}  // namespace panel
