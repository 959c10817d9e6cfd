#pragma once

// The set-up step: run once on the event-loop thread before any window exists; registers the
// download slots, builds the splash and main windows and starts the watchers.

#include "main/startup.h"
#include "platform/result.h"
#include "webshell/app.h"

namespace shell {

// Sets the application going; the error of building the main window (or of starting a thread)
// fails the start.
[[nodiscard]] platform::Status setup_app(webshell::AppHandle app, StartupInfo info);

}  // namespace shell
