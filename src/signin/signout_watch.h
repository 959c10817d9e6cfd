#pragma once

// The watch for a sign-out everywhere made in another program of the platform (or by this
// one's velto_signin_forget): a newer "signed-out-at" stamp clears the main window's browsing
// data and reloads it at the start address.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "webshell/state.h"
#include "webshell/window.h"

namespace signin {

// The newest sign-out stamp this application has acted on or taken as known, kept in its
// managed state; written by exchange only (the start-up hand-off, velto_signin_forget_here and
// the check below).
struct SeenSignOut {
  std::atomic<std::int64_t> stamp{0};
};

// Registers a fresh SeenSignOut; one already there is kept.
void manage_signin_state(webshell::StateRegistry& state);

// How long the watcher thread sleeps between two checks.
inline constexpr std::chrono::nanoseconds kSignoutWatchPeriod = std::chrono::milliseconds(1500);

// Acts on a stamp newer than the seen one; false once the main window no longer answers (or
// the reload was refused), which ends the watcher thread.
[[nodiscard]] bool check_signed_out_elsewhere(webshell::Window& main, const std::string& start_url,
                                              SeenSignOut& seen);

// The watcher thread's body: a check after every period until a check answers false.
void signout_watch_loop(std::shared_ptr<webshell::Window> main, std::string start_url,
                        std::shared_ptr<SeenSignOut> seen,
                        std::chrono::nanoseconds period = kSignoutWatchPeriod);

// The main window's focus handler: a check each time the window gains the focus. It holds the
// window weakly, since the window keeps the handler.
[[nodiscard]] std::function<void()> focus_signout_watch(std::weak_ptr<webshell::Window> main,
                                                        std::string start_url,
                                                        std::shared_ptr<SeenSignOut> seen);

}  // namespace signin
