#include "main/splash_watcher.h"

#include <cstdio>
#include <system_error>
#include <thread>

#include "platform/clock.h"
#include "windows/page_ready.h"

namespace shell {
namespace {

void write_to_stderr(const std::string& line) {
  // One write, so the line is not interleaved with other threads' output.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void watch_splash(webshell::App& app, webshell::Window& main, const std::atomic<bool>& ready,
                  const SplashTiming& timing, const LogLine& log) {
  using std::chrono::duration_cast;
  const auto t0 = platform::monotonic_now();
  std::this_thread::sleep_for(timing.first_look);
  while (!ready.load() &&
         duration_cast<std::chrono::seconds>(platform::monotonic_now() - t0) < timing.timeout) {
    std::this_thread::sleep_for(timing.poll);
  }
  const auto elapsed_ms = duration_cast<std::chrono::milliseconds>(platform::monotonic_now() - t0).count();
  const char* reason = ready.load() ? "page ready" : "timeout";
  log("splash: closed after " + std::to_string(elapsed_ms) + " ms (" + reason + ")\n");

  (void)main.show();
  (void)main.set_focus();
  if (auto splash = app.get_window("splash")) (void)splash->close();
}

platform::Status start_splash_watcher(webshell::AppHandle app, std::shared_ptr<webshell::Window> main) {
  auto page_ready = app->state().get<windows::PageReady>();
  if (!page_ready) return platform::unexpected(std::string("ready: page state is not registered"));
  try {
    std::thread([app = std::move(app), main = std::move(main), page_ready = std::move(page_ready)] {
      watch_splash(*app, *main, page_ready->ready, SplashTiming{}, write_to_stderr);
    }).detach();
  } catch (const std::system_error&) {
    return platform::unexpected(std::string("failed to spawn thread"));
  }
  return {};
}

}  // namespace shell
