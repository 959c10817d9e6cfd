/*
 * Handles page commands that first test whether the calling window holds the own page, and answer
 * with an error before touching the window or the shared state if it does not.
 */
#include "windows/page_gate.h"

#include "panel/panel_address.h"
#include "webshell/app.h"
#include "windows/page_ready.h"

namespace windows {

webshell::Answer velto_gate_show(webshell::InvokeRequest& request) {
  if (!panel::is_own_page(request.window))
    return platform::unexpected(std::string("gate: not the application's own page"));
  if (auto shown = request.window->show(); !shown) return platform::unexpected(shown.error());
  return nullptr;
}

webshell::Answer velto_gate_open(webshell::InvokeRequest& request) {
  return velto_gate_show(request);
}

webshell::Answer velto_app_ready(webshell::InvokeRequest& request) {
  if (!panel::is_own_page(request.window))
    return platform::unexpected(std::string("ready: not the application's own page"));
  // A request without an application and one whose state lacks PageReady end in the same error.
  auto page_ready = request.app ? request.app->state().get<PageReady>() : nullptr;
  if (!page_ready) return platform::unexpected(std::string("ready: page state is not registered"));
  // Sending the signal again leaves the flag true and still answers success.
  page_ready->ready.exchange(true, std::memory_order_seq_cst);
  return nullptr;
}

}  // namespace windows
