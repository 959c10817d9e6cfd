// The real shell under Xvfb against the platform stand-in: the splash box, the hidden main
// window with its values, the start address, the engine settings, the splash time-out.

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "shell_harness.h"

namespace {

using namespace std::chrono_literals;
using harness::Image;
using harness::ShellProcess;
using harness::StandIn;
using harness::StandInProgram;
using harness::WindowInfo;
using nlohmann::json;
using test_support::ScratchFolder;

// The panel page reports what its window told it, once it has run. It says it is ready by itself
// (and never does), so the splash stays until the watcher's time-out.
constexpr const char* kPanelPage = R"(<!doctype html>
<html><head><meta name="velto-splash" content="manual"></head>
<body style="background:#00ff00"><script>
fetch("/__report", {method: "POST", body: JSON.stringify({
  page: "panel",
  panel_url: window.__VT_PANEL_URL === undefined ? null : window.__VT_PANEL_URL,
  boot_lang: window.__VT_BOOT_LANG === undefined ? null : window.__VT_BOOT_LANG,
  href: location.href,
  visibility: document.visibilityState
})});
</script></body></html>
)";

// What reg prints for the installer's value.
std::string reg_output(const std::string& language_id) {
  return "\r\nHKEY_CURRENT_USER\\Software\\velto\\Velto-typing\r\n    Installer Language    REG_SZ    " +
         language_id + "\r\n\r\n";
}

// The pids of every descendant of `pid`.
std::vector<int> descendants(int pid) {
  std::vector<std::pair<int, int>> parent_of;  // (pid, ppid)
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      int child = std::atoi(entry->d_name);
      if (child <= 0) continue;
      std::string stat = test_support::read_text("/proc/" + std::to_string(child) + "/stat");
      auto close = stat.rfind(')');
      if (close == std::string::npos) continue;
      int ppid = 0;
      char state = 0;
      if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2)
        parent_of.emplace_back(child, ppid);
    }
    closedir(proc);
  }
  std::vector<int> out = {pid};
  for (std::size_t i = 0; i < out.size(); ++i) {
    for (auto [child, ppid] : parent_of) {
      if (ppid == out[i]) out.push_back(child);
    }
  }
  out.erase(out.begin());
  return out;
}

// A variable of a process's starting environment; nullopt when it has none.
std::optional<std::string> environment_of(int pid, const std::string& name) {
  std::string environ = test_support::read_text("/proc/" + std::to_string(pid) + "/environ");
  std::size_t start = 0;
  while (start < environ.size()) {
    auto end = environ.find('\0', start);
    if (end == std::string::npos) end = environ.size();
    std::string_view entry(environ.data() + start, end - start);
    if (entry.starts_with(name + "=")) return std::string(entry.substr(name.size() + 1));
    start = end + 1;
  }
  return std::nullopt;
}

class StartupTest : public testing::Test {
 protected:
  using WindowManager = harness::PrivateDisplay::WindowManager;

  explicit StartupTest(WindowManager manager = WindowManager::none, std::string panel_page = kPanelPage)
      : display(1920, 1080, manager), panel_page_(std::move(panel_page)) {}

  void SetUp() override {
    ASSERT_TRUE(display.ready()) << "Xvfb (or its window manager) did not start";
    ASSERT_TRUE(x11.connected()) << "cannot open " << display.name();
    standin.put_file(harness::panel_host(), "app/typing", panel_page_);
    auto started = standin.start();
    ASSERT_TRUE(started) << started.error();
  }

  // Starts the shell with a reg that answers `language_id` (nothing when empty).
  std::unique_ptr<ShellProcess> start_shell(const std::string& language_id,
                                            std::vector<std::string> args = {},
                                            std::map<std::string, std::string> env = {},
                                            std::vector<std::string> unset = {}) {
    env["DISPLAY"] = display.name();
    reg = std::make_unique<StandInProgram>(
        bin.path(), "reg",
        StandInProgram::Behaviour{.stdout_text = language_id.empty() ? "" : reg_output(language_id),
                                  .exit_code = language_id.empty() ? 1 : 0});
    auto shell = std::make_unique<ShellProcess>(ShellProcess::Options{.args = std::move(args),
                                                                      .env = std::move(env),
                                                                      .unset = std::move(unset),
                                                                      .path_prefix = bin.path()});
    auto started = shell->start();
    EXPECT_TRUE(started) << started.error();
    return shell;
  }

  // The shell's one viewable window (the splash while it stands).
  std::optional<WindowInfo> viewable_window_of(const ShellProcess& shell, std::chrono::milliseconds timeout) {
    int pid = shell.pid();
    return x11.wait_for_window([pid](const WindowInfo& w) { return w.pid == pid && w.viewable; }, timeout);
  }

  // The next report of a panel page, after those already taken.
  std::optional<json> panel_report(std::chrono::milliseconds timeout = 90s) {
    std::optional<json> found;
    (void)harness::wait_until(
        [&] {
          auto all = standin.reports();
          for (std::size_t i = reports_taken; i < all.size(); ++i) {
            if (all[i].value("page", "") == "panel") {
              found = all[i];
              reports_taken = i + 1;
              return true;
            }
          }
          return false;
        },
        timeout);
    return found;
  }

  // A display of its own: other tests' windows stay off the splash and away from the focus.
  harness::PrivateDisplay display;
  harness::X11 x11{display.name()};
  ScratchFolder root, bin;
  StandIn standin{{.docroot = root.path() / "www"}};
  std::unique_ptr<StandInProgram> reg;
  std::size_t reports_taken = 0;

 private:
  std::string panel_page_;
};

TEST_F(StartupTest, SplashIsAnUndecoratedCentredBoxAboveOthersOutOfTheTaskbar) {
  auto shell = start_shell("1065");
  auto splash = viewable_window_of(*shell, 90s);
  ASSERT_TRUE(splash) << "no splash window appeared";

  EXPECT_EQ(splash->title, "Brellix");
  // The application identity: the windows' program class is the app identifier.
  EXPECT_EQ(splash->wm_instance, "io.velto.desktop.typing");
  EXPECT_EQ(splash->width, 640);
  EXPECT_EQ(splash->height, 400);
  auto [screen_width, screen_height] = x11.screen_size();
  EXPECT_EQ(splash->x, (screen_width - 640) / 2);
  EXPECT_EQ(splash->y, (screen_height - 400) / 2);
  ASSERT_TRUE(splash->motif_decorations) << "no decoration hints: the window manager would frame it";
  EXPECT_EQ(*splash->motif_decorations, 0);
  EXPECT_TRUE(splash->has_state("ABOVE"));
  EXPECT_TRUE(splash->has_state("SKIP_TASKBAR"));
  EXPECT_FALSE(splash->has_state("MAXIMIZED_VERT"));
  // Not resizable: the size hints pin it.
  ASSERT_TRUE(splash->min_size && splash->max_size);
  EXPECT_EQ(*splash->min_size, std::make_pair(640, 400));
  EXPECT_EQ(*splash->max_size, std::make_pair(640, 400));
}

struct TitleCase {
  const char* name;
  std::string locale;
  std::string title;
};

// Test names show the case's name, not its bytes.
void PrintTo(const TitleCase& c, std::ostream* os) {
  *os << c.name;
}

class DisplayTitleTest : public StartupTest, public testing::WithParamInterface<TitleCase> {};

// The title follows the display language, not the installer's: Persian boot language here with
// an English display, and the other way round.
TEST_P(DisplayTitleTest, SplashTitleFollowsTheDisplayLanguage) {
  const auto& c = GetParam();
  auto shell = start_shell(c.locale.starts_with("fa") ? "1033" : "1065", {},
                           {{"LANG", c.locale}, {"LC_ALL", c.locale}}, {"LANGUAGE", "LC_MESSAGES"});
  auto splash = viewable_window_of(*shell, 90s);
  ASSERT_TRUE(splash) << "no splash window appeared";
  EXPECT_EQ(splash->title, c.title);
  // Every window carries the app mark at 16 x 16: violet in its middle, clear in its corner.
  ASSERT_EQ(splash->icon_sizes, (std::vector<std::pair<int, int>>{{16, 16}}));
  auto pixel = [&](int x, int y) { return splash->icon_argb[static_cast<std::size_t>(y) * 16 + x]; };
  EXPECT_EQ(pixel(0, 0) >> 24, 0U);
  auto middle = pixel(2, 4);  // left of the keys, inside the keyboard's body
  EXPECT_EQ(middle >> 24, 0xffU);
  EXPECT_GT(middle & 0xff, (middle >> 8) & 0xff) << std::hex << middle;  // more blue than green
}

const TitleCase kTitles[] = {
    {"persian_display", "fa_IR.UTF-8", "برلیکس"},
    {"english_display", "en_US.UTF-8", "Brellix"},
    {"arabic_display", "ar_EG.UTF-8", "Brellix"},
};

INSTANTIATE_TEST_SUITE_P(Locales, DisplayTitleTest, testing::ValuesIn(kTitles),
                         [](const auto& info) { return std::string(info.param.name); });

// Colours of the splash page's drawing, and how far a pixel may stray from them.
constexpr std::uint32_t kGradientStart = 0x1e0099;
constexpr std::uint32_t kGradientEnd = 0x12044d;
constexpr std::uint32_t kSpaceBarOrange = 0xff8a1f;
constexpr int kTolerance = 24;

bool near(std::uint32_t pixel, std::uint32_t rgb, int tolerance) {
  for (int shift : {16, 8, 0}) {
    if (std::abs(static_cast<int>((pixel >> shift) & 0xff) - static_cast<int>((rgb >> shift) & 0xff)) >
        tolerance) {
      return false;
    }
  }
  return true;
}

// Text pixels: white at full or reduced opacity, edges included. The gradient and its glow keep
// red and green low.
bool is_text(std::uint32_t pixel) {
  return ((pixel >> 16) & 0xff) > 100 && ((pixel >> 8) & 0xff) > 100;
}

// A horizontal band of an image.
struct Band {
  int top = 0, bottom = 0;
};

// Rows holding bright (text-white) pixels, grouped into bands split by empty rows; only the part
// of the image below `from_row` counts.
std::vector<Band> bright_bands(const Image& image, int from_row) {
  std::vector<Band> bands;
  bool inside = false;
  for (int y = from_row; y < image.height; ++y) {
    bool bright = false;
    for (int x = 0; x < image.width && !bright; ++x) bright = is_text(image.at(x, y));
    if (bright && !inside) bands.push_back({y, y});
    if (bright) bands.back().bottom = y;
    inside = bright;
  }
  return bands;
}

// The left and right ends of the bright pixels within a band.
std::pair<int, int> bright_span(const Image& image, Band band) {
  int left = image.width, right = -1;
  for (int y = band.top; y <= band.bottom; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (is_text(image.at(x, y))) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  return {left, right};
}

// The lowest row that shows the mark's orange space bar, or -1.
int lowest_orange_row(const Image& image) {
  int lowest = -1;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (near(image.at(x, y), kSpaceBarOrange, kTolerance)) lowest = y;
    }
  }
  return lowest;
}

// The first row below the mark. The space bar ends 66/256 of the mark's height above its
// bottom (the badge's white rim reaches that far), and the mark is 112 px high.
int below_mark(const Image& image) {
  return lowest_orange_row(image) + 66 * 112 / 256 + 3;
}

// The region of an image between two rows, for comparing two screenshots.
std::vector<std::uint32_t> rows(const Image& image, Band band) {
  return {image.pixels.begin() + static_cast<std::ptrdiff_t>(band.top) * image.width,
          image.pixels.begin() + static_cast<std::ptrdiff_t>(band.bottom + 1) * image.width};
}

struct SplashShot {
  Image image;
  json panel;
  Band title, line;
};

class SplashPageTest : public StartupTest {
 protected:
  // Runs the shell with the installer language `language_id` and takes the splash's screenshot
  // once the page has faded in.
  std::optional<SplashShot> shoot(const std::string& language_id,
                                  std::map<std::string, std::string> env = {}) {
    const std::string shot_name = language_id + (env.count("LANG") ? "-" + env["LANG"] : "");
    auto shell = start_shell(language_id, {}, std::move(env), {"LANGUAGE", "LC_ALL", "LC_MESSAGES"});
    auto splash = viewable_window_of(*shell, 90s);
    if (!splash) {
      ADD_FAILURE() << "no splash window for " << language_id;
      return std::nullopt;
    }
    SplashShot shot;
    auto panel = panel_report();
    if (!panel) {
      ADD_FAILURE() << "the panel did not report for " << language_id;
      return std::nullopt;
    }
    shot.panel = *panel;
    // The page fades in over 0.65 s from its load; the mark's orange shows once it is painted.
    std::optional<Image> image;
    bool painted = harness::wait_until(
        [&] {
          image = x11.capture(splash->id);
          return image && lowest_orange_row(*image) > 0 &&
                 harness::count_near(*image, kSpaceBarOrange, 8) > 200;
        },
        60s, 100ms);
    std::this_thread::sleep_for(1s);  // past the fade, so the text is at full opacity
    image = x11.capture(splash->id);
    if (!painted || !image) {
      ADD_FAILURE() << "the splash page never painted for " << language_id;
      return std::nullopt;
    }
    shot.image = *image;
    save(shot.image, shot_name);
    auto bands = bright_bands(shot.image, below_mark(shot.image) + 1);
    if (bands.size() < 2) {
      ADD_FAILURE() << "expected the title and the line under the mark, found " << bands.size() << " bands";
      return std::nullopt;
    }
    shot.title = bands[0];
    shot.line = bands[1];
    return shot;
  }

  // Keeps the screenshot when VELTO_TEST_ARTIFACTS names a folder, for looking at a failure.
  static void save(const Image& image, const std::string& name) {
    if (const char* dir = std::getenv("VELTO_TEST_ARTIFACTS"))
      image.save_ppm(std::string(dir) + "/splash-" + name + ".ppm");
  }
};

TEST_F(SplashPageTest, PaintsTheMarkOnTheGradient) {
  auto shot = shoot("1065");
  ASSERT_TRUE(shot);
  const auto& image = shot->image;
  // The linear gradient runs from the top-left corner to the bottom-right one; the radial glow
  // sits at the top right, away from both.
  EXPECT_TRUE(near(image.at(2, 2), kGradientStart, kTolerance)) << std::hex << image.at(2, 2);
  EXPECT_TRUE(near(image.at(image.width - 3, image.height - 3), kGradientEnd, kTolerance))
      << std::hex << image.at(image.width - 3, image.height - 3);
  // Nothing of the black window background shows through.
  EXPECT_EQ(harness::count_near(image, 0x000000, 6), 0U);
  // The mark's space bar is centred across.
  int left = image.width, right = -1;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (near(image.at(x, y), kSpaceBarOrange, kTolerance)) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  ASSERT_LT(left, right);
  // The badge hides the bar's right end, so its visible part sits a little left of centre.
  EXPECT_NEAR((left + right) / 2.0, image.width / 2.0, 20);
  // The title and the line are centred across too.
  for (Band band : {shot->title, shot->line}) {
    auto [text_left, text_right] = bright_span(image, band);
    EXPECT_NEAR((text_left + text_right) / 2.0, image.width / 2.0, 4) << band.top;
  }
}

// The three boot languages against each other: Persian has texts of its own; English and Arabic
// share the texts, and differ only in the title's letter spacing, which left-to-right adds.
TEST_F(SplashPageTest, ShowsThePageInTheBootLanguage) {
  auto persian = shoot("1065");
  ASSERT_TRUE(persian);
  auto english = shoot("1033");
  ASSERT_TRUE(english);
  auto arabic = shoot("1025");
  ASSERT_TRUE(arabic);

  EXPECT_EQ(persian->panel["boot_lang"], "fa");
  EXPECT_EQ(english->panel["boot_lang"], "en");
  EXPECT_EQ(arabic->panel["boot_lang"], "ar");

  auto width = [](const SplashShot& shot, Band band) {
    auto [left, right] = bright_span(shot.image, band);
    return right - left + 1;
  };
  // "Velto" under English and Arabic alike, Persian's longer line otherwise.
  EXPECT_EQ(rows(english->image, english->line), rows(arabic->image, arabic->line));
  EXPECT_NE(rows(persian->image, persian->line), rows(english->image, english->line));
  EXPECT_GT(width(*persian, persian->line), width(*english, english->line));
  // "Brellix" in both, spaced out by 0.01em per letter left to right only.
  EXPECT_NE(rows(persian->image, persian->title), rows(english->image, english->title));
  EXPECT_GT(width(*english, english->title), width(*arabic, arabic->title));
  EXPECT_LE(width(*english, english->title), width(*arabic, arabic->title) + 6);
}

TEST_F(StartupTest, MainWindowLoadsThePanelHiddenWithItsValues) {
  auto shell = start_shell("1065");
  auto panel = panel_report();
  ASSERT_TRUE(panel) << "the panel page did not report";
  EXPECT_EQ((*panel)["panel_url"], harness::panel_url());
  EXPECT_EQ((*panel)["boot_lang"], "fa");
  EXPECT_EQ((*panel)["href"], harness::panel_url());
  EXPECT_EQ((*panel)["visibility"], "hidden");

  // Only the splash is on screen.
  auto windows = x11.windows_of(shell->pid());
  int viewable = 0;
  for (const auto& w : windows) viewable += w.viewable ? 1 : 0;
  EXPECT_EQ(viewable, 1);
  auto splash = viewable_window_of(*shell, 1s);
  ASSERT_TRUE(splash);
  EXPECT_EQ(splash->width, 640);

  // reg was asked for the installer's value once, under the identifier's manufacturer.
  const std::vector<std::vector<std::string>> expected = {
      {"query", "HKCU\\Software\\velto\\Velto-typing", "/v", "Installer Language"}};
  EXPECT_EQ(reg->calls(), expected);
}

struct StartAddressCase {
  const char* name;
  std::string argument;
  bool taken;
};

// Test names show the case's name, not its bytes.
void PrintTo(const StartAddressCase& c, std::ostream* os) {
  *os << c.name;
}

class StartAddressTest : public StartupTest, public testing::WithParamInterface<StartAddressCase> {};

TEST_P(StartAddressTest, FirstArgumentOnThePanelHostReplacesThePanelAddress) {
  const auto& c = GetParam();
  auto shell = start_shell("1033", {c.argument});
  auto panel = panel_report();
  ASSERT_TRUE(panel) << "the panel page did not report";
  const std::string expected = c.taken ? c.argument : harness::panel_url();
  EXPECT_EQ((*panel)["panel_url"], expected);
  auto request = standin.wait_for_request([](const json& r) { return r["path"] == "/app/typing"; }, 1s);
  ASSERT_TRUE(request);
  EXPECT_EQ((*request)["host"], harness::panel_host());
  const std::string query = (*request)["query"];
  if (c.taken) {
    EXPECT_TRUE(query.starts_with("from=arg")) << query;
    EXPECT_FALSE(query.ends_with(" ")) << query;
  } else {
    EXPECT_EQ(query, "standalone=1&sv=2.5.0.18");
  }
  // A refused address is never loaded.
  for (const auto& r : standin.requests()) EXPECT_NE(r["host"], "meko.velto.localhost");
}

const StartAddressCase kStartAddresses[] = {
    {"panel_host_as_written", "https://APP.velto.localhost/app/typing?from=arg", true},
    // The value reaches the page intact through the quoting: a broken literal would leave it unset.
    {"quotes_backslash_and_separator_kept",
     "https://app.velto.localhost/app/typing?from=arg&q=\"a\\b'&s=\xE2\x80\xA8\xD8\xA8", true},
    // Trailing spaces are the parser's to drop: the page loads, the value keeps them.
    {"trailing_spaces_kept", "https://app.velto.localhost/app/typing?from=arg  ", true},
    {"other_platform_host_refused", "https://meko.velto.localhost/app/typing?from=arg", false},
    {"plain_http_refused", "http://app.velto.localhost/app/typing?from=arg", false},
};

INSTANTIATE_TEST_SUITE_P(Arguments, StartAddressTest, testing::ValuesIn(kStartAddresses),
                         [](const auto& info) { return std::string(info.param.name); });

struct EngineSettingCase {
  const char* name;
  std::optional<std::string> given;
  std::string seen;
};

// Test names show the case's name, not its bytes.
void PrintTo(const EngineSettingCase& c, std::ostream* os) {
  *os << c.name;
}

class EngineSettingsTest : public StartupTest, public testing::WithParamInterface<EngineSettingCase> {};

// The engine's helper processes start from the shell's environment, so they show what it set.
TEST_P(EngineSettingsTest, ReachTheEnginesProcesses) {
  const auto& c = GetParam();
  std::map<std::string, std::string> env;
  std::vector<std::string> unset = {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"};
  if (c.given) {
    env["WEBKIT_DISABLE_DMABUF_RENDERER"] = *c.given;
    env["WEBKIT_DISABLE_COMPOSITING_MODE"] = *c.given;
    unset.clear();
  }
  auto shell = start_shell("1065", {}, env, unset);
  ASSERT_TRUE(panel_report()) << "the panel page did not report";
  std::vector<int> helpers;
  for (int pid : descendants(shell->pid())) {
    if (test_support::read_text("/proc/" + std::to_string(pid) + "/comm").starts_with("WebKitWeb"))
      helpers.push_back(pid);
  }
  ASSERT_FALSE(helpers.empty()) << "no web process below the shell";
  for (int pid : helpers) {
    EXPECT_EQ(environment_of(pid, "WEBKIT_DISABLE_DMABUF_RENDERER"), c.seen) << pid;
    EXPECT_EQ(environment_of(pid, "WEBKIT_DISABLE_COMPOSITING_MODE"), c.seen) << pid;
  }
}

const EngineSettingCase kEngineSettings[] = {
    {"unset_becomes_one", std::nullopt, "1"},
    {"zero_is_kept", "0", "0"},
    {"empty_is_kept", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Environment, EngineSettingsTest, testing::ValuesIn(kEngineSettings),
                         [](const auto& info) { return std::string(info.param.name); });

// A panel that shows its window at once through the gate and never reports ready.
constexpr const char* kGatePanelPage = R"(<!doctype html>
<html><head><meta name="velto-splash" content="manual"></head>
<body style="background:#00ff00"><script>
const look = () => {
  if (!window.__VELTO_SHELL__) return setTimeout(look, 20);
  window.__VELTO_SHELL__.core.invoke("velto_gate_show", {}).then(
    () => ({ok: true}), (error) => ({ok: false, error: String(error)})).then((gate) =>
    fetch("/__report", {method: "POST", body: JSON.stringify({page: "panel", gate})}));
};
look();
</script></body></html>
)";

// Under a real window manager: what the windows asked for is what they get.
class ManagedStartupTest : public StartupTest {
 protected:
  ManagedStartupTest() : StartupTest(WindowManager::openbox, kGatePanelPage) {}
};

TEST_F(ManagedStartupTest, SplashStaysAboveTheMaximizedMainWindow) {
  ASSERT_FALSE(x11.window_manager().empty());
  auto shell = start_shell("1065");
  auto panel = panel_report();
  ASSERT_TRUE(panel) << "the panel page did not report";
  ASSERT_EQ((*panel)["gate"]["ok"], true) << panel->dump();

  int pid = shell->pid();
  auto [screen_width, screen_height] = x11.screen_size();
  auto is_splash = [](const WindowInfo& w) { return w.width == 640 && w.height == 400; };
  std::optional<WindowInfo> splash, main;
  std::size_t splash_at = 0, main_at = 0;
  // The manager maximizes the main window once it is mapped.
  bool settled = harness::wait_until(
      [&] {
        splash.reset();
        main.reset();
        auto windows = x11.windows();
        for (std::size_t i = 0; i < windows.size(); ++i) {
          const auto& w = windows[i];
          if (w.pid != pid || !w.viewable) continue;
          if (is_splash(w)) {
            splash = w;
            splash_at = i;
          } else {
            main = w;
            main_at = i;
          }
        }
        return splash && main && main->has_state("MAXIMIZED_VERT") && main->width > 1280;
      },
      60s);
  ASSERT_TRUE(splash) << "the splash is gone";
  ASSERT_TRUE(main) << "the main window was not shown";
  ASSERT_TRUE(settled) << "main window " << main->width << "x" << main->height;

  EXPECT_TRUE(main->has_state("MAXIMIZED_HORZ"));
  // Maximized fills the screen's width; its height less the title bar.
  EXPECT_GE(main->width + main->frame_left + main->frame_right, screen_width);
  EXPECT_GT(main->height, 800);
  EXPECT_GT(main->frame_top, 0) << "the main window has its frame";
  // The splash: no frame, still centred, and above the main window.
  EXPECT_EQ(splash->frame_top, 0);
  EXPECT_EQ(splash->frame_left, 0);
  EXPECT_EQ(splash->x, (screen_width - 640) / 2);
  EXPECT_EQ(splash->y, (screen_height - 400) / 2);
  EXPECT_GT(splash_at, main_at) << "the main window covers the splash";
}

// Without a display the application cannot be built: one fatal line, exit code 101, and the
// set-up step (which would ask reg) never runs.
TEST(StartupFailure, NoDisplayEndsTheStartWithTheFatalLine) {
  ScratchFolder bin;
  StandInProgram reg(bin.path(), "reg", {.stdout_text = reg_output("1065")});
  ShellProcess shell({.unset = {"DISPLAY", "WAYLAND_DISPLAY"}, .path_prefix = bin.path()});
  ASSERT_TRUE(shell.start());
  EXPECT_EQ(shell.wait_exit(60s), 101);
  auto lines = shell.stderr_lines();
  ASSERT_EQ(lines.size(), 1U) << testing::PrintToString(lines);
  EXPECT_TRUE(lines[0].starts_with("error while running velto desktop shell: ")) << lines[0];
  EXPECT_TRUE(shell.stdout_lines().empty());
  EXPECT_TRUE(reg.calls().empty());
}

// With and without a window manager: without one the states are what the shell asked for,
// with one what the manager made of them (its maximizing, its active window).
class SplashTimeoutTest : public StartupTest,
                          public testing::WithParamInterface<harness::PrivateDisplay::WindowManager> {
 protected:
  SplashTimeoutTest() : StartupTest(GetParam()) {}
};

// The panel never reports ready here, so the watcher gives up after 30 s and shows the panel.
TEST_P(SplashTimeoutTest, SplashClosesAfterThirtySecondsAndTheMainWindowIsShownFocused) {
  auto shell = start_shell("1065");
  auto splash = viewable_window_of(*shell, 90s);
  ASSERT_TRUE(splash);
  ASSERT_TRUE(panel_report());

  auto line =
      shell->wait_for_stderr(std::regex(R"(^splash: closed after \d+ ms \((page ready|timeout)\)$)"), 90s);
  ASSERT_TRUE(line) << "no splash line on standard error";
  std::smatch match;
  ASSERT_TRUE(std::regex_match(*line, match, std::regex(R"(splash: closed after (\d+) ms \((.*)\))")));
  EXPECT_EQ(match[2], "timeout");
  EXPECT_GE(std::stol(match[1]), 30000);

  int pid = shell->pid();
  auto main = x11.wait_for_window(
      [pid](const WindowInfo& w) { return w.pid == pid && w.viewable && w.width != 640; }, 60s);
  ASSERT_TRUE(main) << "the main window was not shown";
  // A manager maximizes the window once it is mapped.
  (void)harness::wait_until(
      [&] {
        main = x11.info(main->id);
        return main && main->has_state("MAXIMIZED_VERT") && main->has_state("MAXIMIZED_HORZ");
      },
      60s);
  ASSERT_TRUE(main) << "the main window went away";
  EXPECT_EQ(main->title, "Brellix");
  EXPECT_TRUE(main->has_state("MAXIMIZED_VERT"));
  EXPECT_TRUE(main->has_state("MAXIMIZED_HORZ"));
  EXPECT_FALSE(main->has_state("ABOVE"));
  EXPECT_FALSE(main->has_state("SKIP_TASKBAR"));
  EXPECT_FALSE(main->motif_decorations && *main->motif_decorations == 0);
  ASSERT_TRUE(main->min_size);
  EXPECT_EQ(*main->min_size, std::make_pair(480, 360));
  EXPECT_TRUE(harness::wait_until([&] { return x11.focused_window() == main->id; }, 60s))
      << "focus is on " << x11.focused_window();
  EXPECT_TRUE(harness::wait_until(
      [&] {
        auto now = x11.info(splash->id);
        return !now || !now->viewable;
      },
      60s))
      << "the splash is still on screen";
  // The panel is on screen now: its green fills the window once the window has been painted.
  std::optional<Image> image;
  EXPECT_TRUE(harness::wait_until(
      [&] {
        image = x11.capture(main->id);
        return image && harness::count_near(*image, 0x00ff00, 8) > image->pixels.size() / 2;
      },
      60s))
      << "the panel's green is not on screen";
  if (!x11.window_manager().empty()) {
    // Really maximized: the screen's width, frame included.
    EXPECT_GE(main->width + main->frame_left + main->frame_right, x11.screen_size().first);
  }
}

INSTANTIATE_TEST_SUITE_P(Displays, SplashTimeoutTest,
                         testing::Values(harness::PrivateDisplay::WindowManager::none,
                                         harness::PrivateDisplay::WindowManager::openbox),
                         [](const auto& info) {
                           return std::string(info.param == harness::PrivateDisplay::WindowManager::none
                                                  ? "no_window_manager"
                                                  : "openbox");
                         });

}  // namespace
