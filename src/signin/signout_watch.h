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

#include "webshell/window.h"

namespace signin {

// The newest sign-out stamp this program has acted on or taken as known; written by exchange
// only (the start-up hand-off, velto_signin_forget_here and the check below).
extern std::atomic<std::int64_t> last_seen_sign_out;

// How long the watcher thread sleeps between two checks.
inline constexpr std::chrono::nanoseconds kSignoutWatchPeriod = std::chrono::milliseconds(1500);

// Acts on a stamp newer than last_seen_sign_out; false once the main window no longer answers
// (or the reload was refused), which ends the watcher thread.
[[nodiscard]] bool check_signed_out_elsewhere(webshell::Window& main, const std::string& start_url);

// The watcher thread's body: a check after every period until a check answers false.
void signout_watch_loop(std::shared_ptr<webshell::Window> main, std::string start_url,
                        std::chrono::nanoseconds period = kSignoutWatchPeriod);

// The main window's focus handler: a check each time the window gains the focus. It holds the
// window weakly, since the window keeps the handler.
[[nodiscard]] std::function<void()> focus_signout_watch(std::weak_ptr<webshell::Window> main,
                                                        std::string start_url);

}  // namespace signin
