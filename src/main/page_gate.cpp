#include "main/page_gate.h"

#include "main/page_ready.h"
#include "main/startup.h"
#include "main/url_host.h"

namespace shell {
namespace {

constexpr std::string_view kMainLabel = "main";

}  // namespace

bool is_own_page(const std::shared_ptr<webshell::Window>& window) {
  if (!window) return false;
  const auto panel_host = https_host(PANEL_URL);
  if (!panel_host) return false;
  // The address the webview shows now, not the one the permission check saw.
  auto address = window->url();
  if (!address) return false;
  const auto host = https_host(*address);
  if (!host || *host != *panel_host) return false;
  return window->label() == kMainLabel;
}

webshell::Answer velto_gate_show(webshell::InvokeRequest& request) {
  if (!is_own_page(request.window))
    return platform::unexpected(std::string("gate: not the application's own page"));
  if (auto shown = request.window->show(); !shown) return platform::unexpected(shown.error());
  return nullptr;
}

webshell::Answer velto_gate_open(webshell::InvokeRequest& request) {
  return velto_gate_show(request);
}

webshell::Answer velto_app_ready(webshell::InvokeRequest& request) {
  if (!is_own_page(request.window))
    return platform::unexpected(std::string("ready: not the application's own page"));
  PAGE_READY.exchange(true, std::memory_order_seq_cst);
  return nullptr;
}

}  // namespace shell
