// Window control, further windows, second instances and the offline page in the real shell,
// each on an X display of its own.

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <velto/edition.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "shell_harness.h"

namespace {

using namespace std::chrono_literals;
using harness::ShellProcess;
using harness::StandIn;
using harness::StandInProgram;
using harness::WindowInfo;
using nlohmann::json;
using test_support::ScratchFolder;

// Beside the harness's page helpers: step(n) waits until the test has put the file /step<n>.
constexpr std::string_view kPagePrelude = R"js(
const step = (n) => new Promise((resolve) => {
  const look = () => fetch("/step" + n, { cache: "no-store" }).then(
    (r) => (r.ok ? resolve() : setTimeout(look, 50)), () => setTimeout(look, 50));
  look();
});
)js";

std::string page(std::string_view script) {
  return "<!doctype html><html><head><meta charset=utf-8><script>" + std::string(harness::kPageHelpers) +
         std::string(kPagePrelude) + "shellReady().then(async () => {" + std::string(script) +
         "});</script></head><body style=\"background:#204080\"></body></html>";
}

const std::string kOrigin(velto::edition::kWebOrigin);

// The command line of a process, one entry per argument.
std::vector<std::string> command_line(int pid) {
  const std::string raw = test_support::read_text("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < raw.size()) {
    auto end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    args.push_back(raw.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

// The processes whose parent is `pid`.
std::vector<int> children_of(int pid) {
  std::vector<int> children;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      const int child = std::atoi(entry->d_name);
      if (child <= 0) continue;
      const std::string stat = test_support::read_text("/proc/" + std::to_string(child) + "/stat");
      const auto close = stat.rfind(')');
      int ppid = 0;
      char state = 0;
      if (close != std::string::npos && std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 &&
          ppid == pid)
        children.push_back(child);
    }
    closedir(proc);
  }
  return children;
}

// A window's geometry and states, for failure messages.
std::string describe(const std::optional<WindowInfo>& w) {
  if (!w) return "gone";
  std::string text = std::to_string(w->width) + "x" + std::to_string(w->height) + " at " +
                     std::to_string(w->x) + "," + std::to_string(w->y);
  for (const auto& state : w->net_wm_state) text += " " + state;
  return text;
}

class WindowsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
    ASSERT_TRUE(x11.connected()) << "cannot open " << display.name();
  }

  void start_standin() {
    // Other tests' stand-ins may still hold the port for a moment.
    platform::Status started = platform::unexpected(std::string("not tried"));
    for (int i = 0; i < 90 && !started; ++i) {
      started = standin.start();
      if (!started) std::this_thread::sleep_for(1s);
    }
    ASSERT_TRUE(started) << started.error();
  }

  void start_shell(std::vector<std::string> args = {}) {
    shell = std::make_unique<ShellProcess>(
        ShellProcess::Options{.args = std::move(args),
                              .env = {{"VELTO_SHARED_SIGNIN", "0"}, {"DISPLAY", display.name()}},
                              .unset = {},
                              .path_prefix = bin.path()});
    auto launched = shell->start();
    ASSERT_TRUE(launched) << launched.error();
  }

  void go(int n) { standin.put_file(harness::panel_host(), "step" + std::to_string(n), "go"); }

  std::optional<json> report_of(const std::string& name, std::chrono::milliseconds timeout = 90s) {
    return standin.wait_for_report([&](const json& r) { return r.value("page", "") == name; }, timeout);
  }

  // The shell's main window: its one window that is not the 640 x 400 splash.
  std::optional<WindowInfo> main_window(const std::function<bool(const WindowInfo&)>& also,
                                        std::chrono::milliseconds timeout = 60s) {
    const int pid = shell->pid();
    return x11.wait_for_window(
        [&](const WindowInfo& w) {
          return w.pid == pid && w.title == "Brellix" && !(w.width == 640 && w.height == 400) && also(w);
        },
        timeout);
  }

  struct Shot {
    bool shown = false;  // whether what was looked for came
    std::optional<harness::Image> image;
  };

  // Waits until the window shows the offline page: its background over most of the window and
  // its retry button. Holds the last capture, shown or not.
  Shot offline_page_shot(const WindowInfo& window) {
    std::optional<harness::Image> shot;
    const bool shown = harness::wait_until(
        [&] {
          shot = x11.capture(window.id);
          return shot && harness::count_near(*shot, 0x2f8f5b, 4) > 500 &&
                 harness::count_near(*shot, 0x0b1220, 2) >
                     static_cast<std::size_t>(shot->width * shot->height / 2);
        },
        60s);
    return {shown, std::move(shot)};
  }

  harness::PrivateDisplay display;
  harness::X11 x11{display.name()};
  ScratchFolder root, bin;
  // reg answers nothing: no installer language.
  StandInProgram reg{bin.path(), "reg", StandInProgram::Behaviour{.exit_code = 1}};
  StandIn standin{{.docroot = root.path() / "www"}};
  std::unique_ptr<ShellProcess> shell;
};

// With a window manager on the display, so that maximized and fullscreen states are real.
TEST_F(WindowsTest, WindowControlChangesTheRealWindow) {
  ShellProcess window_manager({.env = {{"DISPLAY", display.name()}}, .program = "/usr/bin/openbox"});
  ASSERT_TRUE(window_manager.start());
  // It takes over the display before any window maps.
  ASSERT_TRUE(harness::wait_until([&] { return !x11.window_manager().empty(); }, 90s))
      << "the window manager did not start";

  standin.put_file(harness::panel_host(), "app/typing", page(R"js(
    await call("velto_gate_show", {});
    const ops = [
      { op: "maximize" },
      { op: "size", width: 900, height: 700 },
      { op: "frameless" },
      { op: "framed" },
      { op: "fullscreen" },
      { op: "size" },
      { op: "size", width: 100, height: 100 },
    ];
    for (let i = 0; i < ops.length; i++) {
      report({ page: "op" + i, answer: await call("velto_window_ctl", ops[i]) });
      await step(i + 1);
    }
    report({ page: "refusals", unknown: await call("velto_window_ctl", { op: "Size" }),
             missing: await call("velto_window_ctl", {}) });
  )js"));
  ASSERT_NO_FATAL_FAILURE(start_standin());
  ASSERT_NO_FATAL_FAILURE(start_shell());
  // Plain variables, not a structured binding: the checks below capture them.
  const auto screen = x11.screen_size();
  const int screen_width = screen.first;
  const int screen_height = screen.second;
  const json null_answer = {{"ok", true}, {"value", nullptr}};
  std::optional<WindowInfo> window;

  // Waits for the page's report of operation `n`, then for the window to show `expected`.
  const auto after_op = [&](int n, const std::string& what,
                            const std::function<bool(const WindowInfo&)>& expected) {
    auto report = report_of("op" + std::to_string(n));
    ASSERT_TRUE(report) << "no answer to " << what << "\n" << testing::PrintToString(shell->stderr_lines());
    EXPECT_EQ((*report)["answer"], null_answer) << what;
    if (!window) window = main_window([](const WindowInfo& w) { return w.viewable; });
    ASSERT_TRUE(window) << "the main window was not shown";
    EXPECT_TRUE(harness::wait_until(
        [&] {
          auto now = x11.info(window->id);
          return now && expected(*now);
        },
        60s))
        << what << " did not show on the window: " << describe(x11.info(window->id));
    go(n + 1);
  };

  after_op(0, "maximize", [&](const WindowInfo& w) {
    return w.has_state("MAXIMIZED_VERT") && w.has_state("MAXIMIZED_HORZ") && w.width > screen_width * 3 / 4;
  });
  // Centred on the screen, give or take the frame.
  const auto centred = [&](const WindowInfo& w) {
    return std::abs(w.x + w.width / 2 - screen_width / 2) <= 40 &&
           std::abs(w.y + w.height / 2 - screen_height / 2) <= 40;
  };
  after_op(1, "size 900 x 700", [&](const WindowInfo& w) {
    return !w.has_state("MAXIMIZED_VERT") && w.width == 900 && w.height == 700 && centred(w);
  });
  after_op(2, "frameless",
           [](const WindowInfo& w) { return w.motif_decorations && *w.motif_decorations == 0; });
  after_op(3, "framed",
           [](const WindowInfo& w) { return !(w.motif_decorations && *w.motif_decorations == 0); });
  after_op(4, "fullscreen", [&](const WindowInfo& w) {
    return w.has_state("FULLSCREEN") && w.width == screen_width && w.height == screen_height;
  });
  after_op(5, "size with defaults", [&](const WindowInfo& w) {
    return !w.has_state("FULLSCREEN") && !w.has_state("MAXIMIZED_VERT") && w.width == 1280 &&
           w.height == 800 && centred(w);
  });
  // Clamped to 320 x 240, and the main window's own minimum size then holds it at 480 x 360.
  after_op(6, "size 100 x 100",
           [&](const WindowInfo& w) { return w.width == 480 && w.height == 360 && centred(w); });

  auto refused = report_of("refusals");
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["unknown"], json({{"ok", false}, {"error", "velto_window_ctl: unknown op"}}));
  EXPECT_EQ((*refused)["missing"],
            json({{"ok", false},
                  {"error", "invalid args `op` for command `velto_window_ctl`: missing required key"}}));
}

TEST_F(WindowsTest, GameWindowsGetTheirLabelsGrants) {
  const std::string game_page = R"js(
    const size = await call("velto_window_ctl", { op: "size", width: 100, height: 100 });
    const version = await call("plugin:app|version", {});
    report({ page: location.pathname, panel_url: window.__VT_PANEL_URL, size, version });
  )js";
  standin.put_file(harness::panel_host(), "app/game/plain", page(game_page));
  standin.put_file(harness::panel_host(), "app/game/battle", page(game_page));
  standin.put_file(harness::panel_host(), "app/typing", page(R"js(
    const results = {};
    results.plain = await call("velto_open_window", { url: location.origin + "/app/game/plain" });
    results.battle = await call("velto_open_window", { url: location.origin + "/app/game/battle",
                                                      label: "velto-battle-1", width: 700, height: 500,
                                                      title: "Battle" });
    results.foreign = await call("velto_open_window", { url: "https://foreign.localhost/app/game/plain" });
    report({ page: "panel", results });
    await step(2);
    // The open label again: brought to the front, nothing new built, its address kept.
    report({ page: "again", again: await call("velto_open_window", { url: location.origin + "/app/game/other",
                                                                     label: "velto-battle-1" }) });
  )js"));
  ASSERT_NO_FATAL_FAILURE(start_standin());
  ASSERT_NO_FATAL_FAILURE(start_shell());

  auto panel = report_of("panel");
  ASSERT_TRUE(panel) << "the panel page never reported";
  const json null_answer = {{"ok", true}, {"value", nullptr}};
  EXPECT_EQ((*panel)["results"]["plain"], null_answer);
  EXPECT_EQ((*panel)["results"]["battle"], null_answer);
  EXPECT_EQ((*panel)["results"]["foreign"],
            json({{"ok", false}, {"error", "velto_open_window: foreign host refused"}}));

  auto plain = report_of("/app/game/plain");
  ASSERT_TRUE(plain) << "the default game window never reported";
  EXPECT_EQ((*plain)["panel_url"], std::string(velto::edition::kPanelUrl));
  EXPECT_EQ((*plain)["size"],
            json({{"ok", false}, {"error", "Command velto_window_ctl not allowed by ACL"}}));
  // Not even the framework's own commands.
  EXPECT_EQ((*plain)["version"],
            json({{"ok", false}, {"error", "Command plugin:app|version not allowed by ACL"}}));

  auto battle = report_of("/app/game/battle");
  ASSERT_TRUE(battle) << "the battle window never reported";
  EXPECT_EQ((*battle)["panel_url"], std::string(velto::edition::kPanelUrl));
  EXPECT_EQ((*battle)["size"], null_answer);
  EXPECT_EQ((*battle)["version"], json({{"ok", true}, {"value", std::string(velto::edition::kVersion)}}));

  const int pid = shell->pid();
  // "ولتو": the title of a game window that the page gives none.
  auto plain_window = x11.wait_for_window(
      [&](const WindowInfo& w) { return w.pid == pid && w.title == "\xD9\x88\xD9\x84\xD8\xAA\xD9\x88"; },
      60s);
  ASSERT_TRUE(plain_window) << "no default game window";
  EXPECT_TRUE(plain_window->viewable);
  EXPECT_EQ(std::make_pair(plain_window->width, plain_window->height), std::make_pair(1280, 800));
  // Built at 700 x 500, then sized by its own page: 100 x 100 is clamped to 320 x 240, and a
  // game window has no minimum size of its own to hold it larger.
  auto battle_window = x11.wait_for_window(
      [&](const WindowInfo& w) {
        return w.pid == pid && w.title == "Battle" && w.width == 320 && w.height == 240;
      },
      60s);
  ASSERT_TRUE(battle_window) << "the battle window did not take the size its page asked for";
  EXPECT_TRUE(battle_window->viewable);

  const auto count_windows = [&] { return x11.windows_of(pid).size(); };
  const std::size_t before = count_windows();
  go(2);
  auto again = report_of("again");
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)["again"], null_answer);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(count_windows(), before);
  for (const auto& request : standin.requests())
    EXPECT_NE(request.value("path", ""), "/app/game/other") << "the open window was navigated";
}

TEST_F(WindowsTest, OpenAppWindowStartsASecondInstanceOnTheAddress) {
  standin.put_file(harness::panel_host(), "app/second", page(R"js(
    report({ page: "second", href: location.href, ready: await call("velto_app_ready", {}) });
  )js"));
  std::string upper_host = harness::panel_host();
  for (char& c : upper_host) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  standin.put_file(harness::panel_host(), "app/typing",
                   page(R"js(
    report({ page: "panel",
             foreign: await call("velto_open_app_window", { url: "https://foreign.localhost/app/second" }),
             relative: await call("velto_open_app_window", { url: "/app/second" }),
             opened: await call("velto_open_app_window", { url: "HTTPS://)js" +
                        upper_host + R"js(/app/second?x=1#f" }) });
  )js"));
  ASSERT_NO_FATAL_FAILURE(start_standin());
  ASSERT_NO_FATAL_FAILURE(start_shell());

  auto panel = report_of("panel");
  ASSERT_TRUE(panel) << "the panel page never reported";
  EXPECT_EQ((*panel)["foreign"], json({{"ok", false}, {"error", "foreign host refused"}}));
  EXPECT_EQ((*panel)["relative"], json({{"ok", false}, {"error", "bad address"}}));
  EXPECT_EQ((*panel)["opened"], json({{"ok", true}, {"value", nullptr}}));

  const std::string expected = kOrigin + "/app/second?x=1#f";
  // The shell's own binary again, with the normalised address as its one argument.
  std::optional<int> second;
  EXPECT_TRUE(harness::wait_until(
      [&] {
        for (const int child : children_of(shell->pid())) {
          const auto args = command_line(child);
          if (args.size() == 2 && args[1] == expected) second = child;
        }
        return second.has_value();
      },
      60s))
      << "no second instance with " << expected;
  if (second) {
    std::error_code ignored;
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(*second) + "/exe", ignored),
              harness::shell_binary());
  }

  // It is a full instance: its main window opens the address and passes the own-page test.
  auto report = report_of("second");
  ASSERT_TRUE(report) << "the second instance's page never reported";
  EXPECT_EQ((*report)["href"], expected);
  EXPECT_EQ((*report)["ready"], json({{"ok", true}, {"value", nullptr}}));
  if (second) {
    EXPECT_TRUE(x11.wait_for_window([&](const WindowInfo& w) { return w.pid == *second; }, 60s))
        << "the second instance showed no window";
  }
}

// The panel host refuses connections until the stand-in starts: the main window shows the
// offline page, and its retry reaches the start address once the stand-in is back.
TEST_F(WindowsTest, OfflinePageUntilThePanelHostAnswers) {
  standin.put_file(harness::panel_host(), "app/typing", page(R"js(
    report({ page: "panel", href: location.href, gate: await call("velto_gate_show", {}) });
  )js"));
  ASSERT_NO_FATAL_FAILURE(start_shell());

  // The main window is hidden until the splash watcher gives up waiting for the page.
  auto closed = shell->wait_for_stderr(std::regex(R"(^splash: closed after \d+ ms \(timeout\)$)"), 90s);
  ASSERT_TRUE(closed) << "the splash watcher never timed out";
  auto window = main_window([](const WindowInfo& w) { return w.viewable; });
  ASSERT_TRUE(window) << "the main window was not shown";

  // The page's colours: its background, the retry button, the code line's text.
  auto [shown, shot] = offline_page_shot(*window);
  EXPECT_TRUE(shown) << "no offline page on screen";
  if (shot) {
    EXPECT_GT(harness::count_near(*shot, 0x56657d, 12), 10U) << "no code line";
    EXPECT_GT(harness::count_near(*shot, 0xe6edf6, 12), 10U) << "no heading";
    if (::testing::Test::HasFailure()) shot->save_ppm(root.path() / "offline.ppm");
  }
  ASSERT_TRUE(standin.requests().empty());

  ASSERT_NO_FATAL_FAILURE(start_standin());
  auto panel = report_of("panel", 90s);
  ASSERT_TRUE(panel) << "the retry never reached the panel";
  EXPECT_EQ((*panel)["href"], std::string(velto::edition::kPanelUrl));
  EXPECT_EQ((*panel)["gate"], json({{"ok", true}, {"value", nullptr}}));
  auto request =
      standin.wait_for_request([](const json& r) { return r.value("path", "") == "/app/typing"; }, 1s);
  ASSERT_TRUE(request);
  EXPECT_EQ(
      (*request)["query"],
      std::string(velto::edition::kPanelUrl).substr(std::string(velto::edition::kPanelUrl).find('?') + 1));
}

// The panel host answers 503 (maintenance): the main window shows the offline page, not the
// server's page, and retries every 10 s; the first retry that gets 200 shows the panel.
TEST_F(WindowsTest, OfflinePageWhileThePanelAnswersWithAnError) {
  standin.put_file(harness::panel_host(), "app/typing", page(R"js(
    report({ page: "panel", href: location.href });
  )js"));
  ASSERT_NO_FATAL_FAILURE(start_standin());
  // The server's own maintenance page, in a colour of its own.
  ASSERT_TRUE(
      standin.script({{"method", "GET"},
                      {"path", "/app/typing"},
                      {"status", 503},
                      {"headers", {{"Content-Type", "text/html; charset=utf-8"}}},
                      {"body", "<!doctype html><body style=\"background:#ff00ff\">maintenance</body>"}}));
  ASSERT_NO_FATAL_FAILURE(start_shell());

  const auto panel_requests = [&] {
    std::vector<json> found;
    for (auto& request : standin.requests())
      if (request.value("path", "") == "/app/typing") found.push_back(std::move(request));
    return found;
  };
  // Nothing but the offline page asks again: the server's page has no script.
  EXPECT_TRUE(harness::wait_until([&] { return panel_requests().size() >= 2; }, 90s))
      << "the panel address was never tried again";

  auto closed = shell->wait_for_stderr(std::regex(R"(^splash: closed after \d+ ms \(timeout\)$)"), 90s);
  ASSERT_TRUE(closed) << "the splash watcher never timed out";
  auto window = main_window([](const WindowInfo& w) { return w.viewable; }, 60s);
  ASSERT_TRUE(window) << "the main window was not shown";
  auto [shown, shot] = offline_page_shot(*window);
  EXPECT_TRUE(shown) << "no offline page on screen";
  if (shot && ::testing::Test::HasFailure()) shot->save_ppm(root.path() / "offline-503.ppm");

  // Back from maintenance: the next retry loads the panel.
  ASSERT_TRUE(standin.reset());
  auto panel = report_of("panel", 90s);
  ASSERT_TRUE(panel) << "the retry never reached the panel";
  EXPECT_EQ((*panel)["href"], std::string(velto::edition::kPanelUrl));

  // One timer per page: the tries came 10 s apart, never closer.
  const auto tries = panel_requests();
  ASSERT_GE(tries.size(), 3U);
  for (std::size_t i = 1; i < tries.size(); ++i) {
    EXPECT_GE(tries[i]["time"].get<double>() - tries[i - 1]["time"].get<double>(), 9.5) << "try " << i;
  }
}

// The speech commands from the panel, with stand-ins for "which" and "spd-say" on PATH.
TEST_F(WindowsTest, SpeechCommandsRunTheSpeechProgram) {
  StandInProgram which{bin.path(), "which"};
  StandInProgram spd_say{bin.path(), "spd-say"};
  standin.put_file(harness::panel_host(), "app/typing", page(R"js(
    report({ page: "panel",
             available: await call("tts_available", {}),
             spoken: await call("tts_speak", { text: "-r 100 salam", lang: "fa-IR", rate: 1.5 }),
             blank: await call("tts_speak", { text: "   " }),
             stopped: await call("tts_stop", {}),
             bad_rate: await call("tts_speak", { text: "x", rate: "fast" }) });
  )js"));
  ASSERT_NO_FATAL_FAILURE(start_standin());
  ASSERT_NO_FATAL_FAILURE(start_shell());

  auto panel = report_of("panel");
  ASSERT_TRUE(panel) << "the panel page never reported";
  const json null_answer = {{"ok", true}, {"value", nullptr}};
  EXPECT_EQ((*panel)["available"], json({{"ok", true}, {"value", true}}));
  EXPECT_EQ((*panel)["spoken"], null_answer);
  EXPECT_EQ((*panel)["blank"], null_answer);
  EXPECT_EQ((*panel)["stopped"], null_answer);
  EXPECT_EQ((*panel)["bad_rate"],
            json({{"ok", false},
                  {"error", "invalid args `rate` for command `tts_speak`: expected a number or null"}}));

  // One probe each for availability, the two speak calls and the stop; the stop runs before
  // speaking and on its own; the blank text runs nothing after its probe.
  const std::vector<std::vector<std::string>> expected_speech = {
      {"-C"}, {"-r", "50", "-l", "fa", "--", "-r 100 salam"}, {"-C"}};
  EXPECT_TRUE(harness::wait_until([&] { return spd_say.calls().size() >= expected_speech.size(); }, 60s));
  EXPECT_EQ(spd_say.calls(), expected_speech);
  EXPECT_EQ(which.calls(), std::vector<std::vector<std::string>>(4, {"spd-say"}));
}

}  // namespace
