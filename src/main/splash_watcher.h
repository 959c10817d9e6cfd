#pragma once

// The splash watcher: shows the main window and closes the splash once the page has reported
// ready, or after a time-out at the latest.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/result.h"
#include "webshell/app.h"
#include "webshell/window.h"

namespace shell {

struct SplashTiming {
  // The first look, however early the page was ready.
  std::chrono::milliseconds first_look{1500};
  std::chrono::milliseconds poll{100};
  // Compared in whole seconds.
  std::chrono::seconds timeout{30};
};

// Receives the watcher's one line, line feed included.
using LogLine = std::function<void(const std::string& line)>;

// Runs the watch on the calling thread to its end: waits for the flag or the time-out, writes
// "splash: closed after {ms} ms ({page ready|timeout})", shows and focuses the main window and
// closes the window labelled "splash". Window failures are ignored.
void watch_splash(webshell::App& app, webshell::Window& main, const std::atomic<bool>& ready,
                  const SplashTiming& timing, const LogLine& log);

// Starts the watch on a detached thread of its own, reading the application's page-ready flag
// and logging on standard error; "failed to spawn thread" when the thread cannot be started.
[[nodiscard]] platform::Status start_splash_watcher(webshell::AppHandle app,
                                                    std::shared_ptr<webshell::Window> main);

}  // namespace shell
