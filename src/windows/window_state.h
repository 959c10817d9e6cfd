#pragma once

// The window commands' state in the application: the page's ready flag and the speech probe.
// The set-up step registers it before any page can call.

#include "webshell/state.h"

namespace windows {

// Registers a fresh PageReady and TtsProbe; a value already there is kept.
void manage_window_state(webshell::StateRegistry& state);

}  // namespace windows
