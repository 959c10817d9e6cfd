#pragma once

// The commands that rest on the own-page test: the page shows its window at once
// (velto_gate_show, velto_gate_open) or reports that it is ready (velto_app_ready).

#include "webshell/invoke.h"

namespace windows {

// Shows the calling window when it holds the own page.
[[nodiscard]] webshell::Answer velto_gate_show(webshell::InvokeRequest& request);

// The same as velto_gate_show, under its second name.
[[nodiscard]] webshell::Answer velto_gate_open(webshell::InvokeRequest& request);

// Sets the application's PageReady when the calling window holds the own page.
[[nodiscard]] webshell::Answer velto_app_ready(webshell::InvokeRequest& request);

}  // namespace windows
