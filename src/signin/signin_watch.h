#pragma once

// The main window's watch for a sign-out made in another program of the platform.

#include <memory>
#include <string>

#include "platform/result.h"
#include "signin/signout_watch.h"
#include "webshell/window.h"

namespace signin {

// When shared sign-in is on, installs the main window's focus handler and starts the watcher
// thread, both comparing against `seen`; "failed to spawn thread" when it cannot be started.
[[nodiscard]] platform::Status install_signin_watch(std::shared_ptr<webshell::Window> main,
                                                    std::string start_url, std::shared_ptr<SeenSignOut> seen);

}  // namespace signin
