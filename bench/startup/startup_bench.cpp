// Start-up figures: how long the shell takes from its start until the splash page has painted,
// until the main page has loaded and until the main window is shown, the first two beside the
// engine's own MiniBrowser on the same pages. The main window never shows before the splash has
// been up for its minimum of 1.5 s, so that figure has a floor.
//
//   tests/env/session build/bench/startup/startup_bench [RUNS]
//
// Runs the real binary against the platform stand-in (so it needs port 443 and the test CA of
// the session). Prints the median and the fastest run of each figure, in milliseconds.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell_harness.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using harness::ShellProcess;
using harness::StandIn;
using harness::WindowInfo;

constexpr const char* kMiniBrowser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

// The panel page reports once its script has run: that is when it has loaded.
constexpr const char* kPanelPage = R"(<!doctype html>
<html><body><script>
fetch("/__report", {method: "POST", body: JSON.stringify({page: "panel"})});
</script></body></html>
)";

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The splash page's gradient covers the window once the page has painted: count its pixels
// (blue-violet: little red and green, some blue).
bool gradient_painted(const harness::Image& image, std::size_t area) {
  std::size_t count = 0;
  for (auto pixel : image.pixels) {
    int r = static_cast<int>((pixel >> 16) & 0xff), g = static_cast<int>((pixel >> 8) & 0xff),
        b = static_cast<int>(pixel & 0xff);
    if (b > 60 && r < 70 && g < 40) ++count;
  }
  return count * 2 > area;
}

struct Times {
  std::optional<double> painted_ms, loaded_ms;
};

// Starts a program that shows `paint_url`'s page in a window and loads the panel page (in the
// same or another run), and times both from the process start.
class Runner {
 public:
  Runner(StandIn& standin, harness::X11& x11) : standin_(standin), x11_(x11) {}

  // The time until a viewable window of the process shows the painted splash page.
  std::optional<double> time_paint(ShellProcess& process, double started) {
    return time_window(process, started, [&](const WindowInfo& window) {
      auto image = x11_.capture(window.id);
      return image && gradient_painted(*image, image->pixels.size() / 2);
    });
  }

  // The time until a viewable window of the process other than the splash (larger than its
  // 640 x 400) is on the screen.
  std::optional<double> time_main_shown(ShellProcess& process, double started) {
    return time_window(process, started,
                       [](const WindowInfo& window) { return window.width > 640 || window.height > 400; });
  }

  // The time until a new panel report arrived, by the stand-in's clock.
  std::optional<double> time_load(double started, std::size_t reports_before) {
    std::optional<double> loaded;
    (void)harness::wait_until(
        [&] {
          std::size_t seen = 0;
          for (const auto& entry : standin_.log()) {
            if (entry.value("kind", "") != "report") continue;
            if (seen++ < reports_before) continue;
            loaded = (entry["time"].get<double>() - started) * 1000;
            return true;
          }
          return false;
        },
        30s, 5ms);
    return loaded;
  }

  std::size_t report_count() const { return standin_.reports().size(); }

 private:
  // The time until a viewable window of the process meets the condition.
  template <class Condition>
  std::optional<double> time_window(ShellProcess& process, double started, Condition ready) {
    int pid = process.pid();
    std::optional<double> met;
    (void)harness::wait_until(
        [&] {
          for (const auto& window : x11_.windows_of(pid)) {
            if (window.viewable && ready(window)) {
              met = (now_seconds() - started) * 1000;
              return true;
            }
          }
          return false;
        },
        30s, 2ms);
    return met;
  }

  StandIn& standin_;
  harness::X11& x11_;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void print_row(const char* what, const std::vector<double>& shell, const std::vector<double>& reference) {
  if (shell.empty() || reference.empty()) {
    std::printf("%-20s %s\n", what, "no figures (a run failed)");
    return;
  }
  double shell_median = median(shell), reference_median = median(reference);
  std::printf("%-20s %8.0f / %-8.0f %8.0f / %-8.0f %6.2f\n", what, shell_median,
              *std::min_element(shell.begin(), shell.end()), reference_median,
              *std::min_element(reference.begin(), reference.end()), shell_median / reference_median);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (std::getenv("DISPLAY") == nullptr || harness::tls_dir().empty()) {
    std::fprintf(stderr, "run under tests/env/session (display, test CA)\n");
    return 2;
  }
  // A display of its own, so that nothing else on the session's display slows the paints.
  harness::PrivateDisplay display;
  harness::X11 x11(display.name());
  if (!display.ready() || !x11.connected()) {
    std::fprintf(stderr, "cannot start a display\n");
    return 2;
  }

  test_support::ScratchFolder root, bin;
  StandIn standin({.docroot = root.path() / "www"});
  standin.put_file(harness::panel_host(), "app/typing", kPanelPage);
  // The splash page with its two files, for the reference browser.
  const fs::path built_assets = fs::path(VELTO_BINARY_DIR) / "src/main/assets";
  standin.put_file(harness::panel_host(), "bench/splash.html",
                   test_support::read_text(harness::source_dir() / "assets/splash.html"));
  for (const char* name : {"icon.png", "vazirmatn.woff2"}) {
    standin.put_file(harness::panel_host(), std::string("bench/") + name,
                     test_support::read_text(built_assets / name));
  }
  if (auto started = standin.start(); !started) {
    std::fprintf(stderr, "%s\n", started.error().c_str());
    return 1;
  }
  harness::StandInProgram reg(bin.path(), "reg", {.stdout_text = "Installer Language REG_SZ 1065\n"});

  // The reference runs with the settings the shell gives its engine.
  const std::map<std::string, std::string> engine_env = {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
                                                         {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
                                                         {"DISPLAY", display.name()}};
  Runner runner(standin, x11);
  std::vector<double> shell_paint, shell_load, shell_shown, mini_paint, mini_load;
  for (int run = 0; run < runs; ++run) {
    {
      auto before = runner.report_count();
      double started = now_seconds();
      ShellProcess shell({.env = {{"DISPLAY", display.name()}}, .path_prefix = bin.path()});
      if (!shell.start()) return 1;
      auto painted = runner.time_paint(shell, started);
      auto loaded = runner.time_load(started, before);
      auto shown = runner.time_main_shown(shell, started);
      if (painted) shell_paint.push_back(*painted);
      if (loaded) shell_load.push_back(*loaded);
      if (shown) shell_shown.push_back(*shown);
    }
    {
      double started = now_seconds();
      ShellProcess mini({.args = {harness::web_origin() + "/bench/splash.html"},
                         .env = engine_env,
                         .program = kMiniBrowser});
      if (!mini.start()) return 1;
      if (auto painted = runner.time_paint(mini, started)) mini_paint.push_back(*painted);
    }
    {
      auto before = runner.report_count();
      double started = now_seconds();
      ShellProcess mini({.args = {harness::panel_url()}, .env = engine_env, .program = kMiniBrowser});
      if (!mini.start()) return 1;
      if (auto loaded = runner.time_load(started, before)) mini_load.push_back(*loaded);
    }
    std::this_thread::sleep_for(200ms);  // let the engine's helpers of the last run go
  }

  std::printf("start-up, %d runs, ms from process start: median / fastest\n", runs);
  std::printf("%-20s %-19s %-19s %s\n", "", "brellix", "MiniBrowser", "ratio");
  print_row("splash page painted", shell_paint, mini_paint);
  print_row("main page loaded", shell_load, mini_load);
  if (shell_shown.empty()) {
    std::printf("%-20s %s\n", "main window shown", "no figures (a run failed)");
  } else {
    std::printf("%-20s %8.0f / %-8.0f %-19s (floor: the splash's 1.5 s minimum)\n", "main window shown",
                median(shell_shown), *std::min_element(shell_shown.begin(), shell_shown.end()), "-");
  }
  return 0;
}
