#pragma once

// The own-page test and the commands that rest on it: the page shows its window at once
// (velto_gate_show, velto_gate_open) or reports that it is ready (velto_app_ready).

#include <memory>

#include "webshell/invoke.h"
#include "webshell/window.h"

namespace shell {

// Whether the window is the main window and its webview currently shows an https address on
// the panel host. A failed address query counts as not the own page.
[[nodiscard]] bool is_own_page(const std::shared_ptr<webshell::Window>& window);

// Shows the calling window when it holds the own page.
[[nodiscard]] webshell::Answer velto_gate_show(webshell::InvokeRequest& request);

// The same as velto_gate_show, under its second name.
[[nodiscard]] webshell::Answer velto_gate_open(webshell::InvokeRequest& request);

// Sets PAGE_READY when the calling window holds the own page.
[[nodiscard]] webshell::Answer velto_app_ready(webshell::InvokeRequest& request);

}  // namespace shell
