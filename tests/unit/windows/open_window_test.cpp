#include "windows/open_window.h"

#include <gtest/gtest.h>
#include <velto/edition.h>

#include <cctype>
#include <string>
#include <vector>

#include "panel/panel_address.h"
#include "unit_support.h"
#include "webshell/testing/fake_shell.h"
#include "weburl/url.h"
#include "window_commands.h"
#include "windows/bridge.h"
#include "windows/script_string.h"

namespace windows {
namespace {

using nlohmann::json;
using webshell::testing::FakeApp;
using Log = std::vector<std::string>;
using panel::PANEL_URL;

const std::string kOrigin(velto::edition::kWebOrigin);  // https://<panel host>
// The host without scheme or port, so that tests can build addresses that differ from the panel's
// in just one part.
const std::string kHost = weburl::parse(PANEL_URL)->hostname();

std::string upper(std::string text) {
  // std::toupper is undefined for negative values other than EOF, and a plain char may be
  // negative, hence the cast through unsigned char.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

struct LabelCase {
  std::string name;
  // No value means that the caller gave no label. That is distinct from an empty string, though
  // both end in the default label.
  std::optional<std::string> asked;
  std::string label;
};

class GameLabelTest : public testing::TestWithParam<LabelCase> {};

// In cut_counts_kept_characters the two "!" go, 47 "b" are kept, both bytes of the "ü" go, and "c"
// becomes the 48th character, so "def" is cut. When nothing is left after dropping, as with spaces
// alone, the default "velto-game" is used.
const std::vector<LabelCase> kLabelCases = {
    {"none_asked", std::nullopt, "velto-game"},
    {"punctuation_dropped", "Game #1!", "Game1"},
    {"non_ascii_letter_dropped", "\xC3\xBC-x", "-x"},  // ü-x
    {"empty", "", "velto-game"},
    {"only_spaces", "   ", "velto-game"},
    {"only_non_ascii", "\xE6\x97\xA5\xE6\x9C\xAC", "velto-game"},
    {"granted_pattern_kept", "velto-battle-1", "velto-battle-1"},
    {"underscore_kept", "private_A-9", "private_A-9"},
    {"sixty_letters_cut_to_48", std::string(60, 'a'), std::string(48, 'a')},
    // Dropped characters do not count toward the 48.
    {"cut_counts_kept_characters", "!!" + std::string(47, 'b') + "\xC3\xBC" + "cdef",
     std::string(47, 'b') + "c"},
    {"path_characters_dropped", "../main", "main"},
};

TEST_P(GameLabelTest, KeepsTheFirst48AsciiLettersDigitsDashesAndUnderscores) {
  EXPECT_EQ(game_window_label(GetParam().asked), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Labels, GameLabelTest, testing::ValuesIn(kLabelCases),
                         [](const auto& info) { return info.param.name; });

class OpenWindowTest : public testing::Test {
 protected:
  // Goes through the dispatcher under the command's name, with main as the calling window, so
  // argument reading is tested as well.
  webshell::Answer open(json arguments) { return test::invoke(app, main, "velto_open_window", arguments); }

  std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>();
  // Declared after app because its initialiser calls add_window on app; members are initialised in
  // the order of declaration.
  std::shared_ptr<webshell::testing::FakeWindow> main = app->add_window("main", std::string(PANEL_URL));
};

TEST_F(OpenWindowTest, BuildsAVisibleFocusedGameWindowToldThePanelAddress) {
  // Scheme and host are in capitals while path and query are not. The expected address below has
  // the first two in lower case and the rest unchanged.
  auto answer = open({{"url", "HTTPS://" + upper(kHost) + "/app/typing/game?l=2"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json(nullptr));

  const auto built = app->built_windows();
  ASSERT_EQ(built.size(), 1U);
  const webshell::WindowOptions& options = built[0];
  EXPECT_EQ(options.label, "velto-game");
  ASSERT_TRUE(std::holds_alternative<webshell::ExternalUrl>(options.url));
  EXPECT_EQ(std::get<webshell::ExternalUrl>(options.url).href, kOrigin + "/app/typing/game?l=2");
  EXPECT_EQ(options.title, "\xD9\x88\xD9\x84\xD8\xAA\xD9\x88");  // ولتو
  ASSERT_TRUE(options.inner_size);
  EXPECT_EQ(options.inner_size->width, 1280);
  EXPECT_EQ(options.inner_size->height, 800);
  EXPECT_TRUE(options.visible);
  EXPECT_FALSE(options.maximized);
  EXPECT_FALSE(options.min_inner_size);
  EXPECT_TRUE(options.drag_drop_handler);
  EXPECT_TRUE(options.focused);
  EXPECT_TRUE(options.webview_focus);
  EXPECT_TRUE(options.decorations);
  EXPECT_FALSE(options.center);
  // The address is set before the bridge script's text, so it is already defined when the bridge
  // runs.
  EXPECT_EQ(options.initialization_script,
            "window.__VT_PANEL_URL=" + quote_script_string(PANEL_URL) + ";\n" + std::string(bridge_script()));
  // The panel address as the parser writes it: the built-in one is already in that form.
  EXPECT_EQ(
      options.initialization_script.rfind("window.__VT_PANEL_URL=\"" + std::string(PANEL_URL) + "\";\n", 0),
      0U);

  auto window = app->fake_window("velto-game");
  ASSERT_TRUE(window);
  // The new window is built visible, so no "show" is logged, but focus is still asked for once
  // after the build.
  EXPECT_EQ(window->log(), Log{"set_focus"});
  EXPECT_TRUE(main->log().empty());
}

TEST_F(OpenWindowTest, SizesAreClampedAndTitlesKept) {
  struct Case {
    json arguments;
    double width, height;
    std::string title;
  };
  // Width is held to 480..7680 and height to 360..4320, so 200 x 5000 becomes 480 x 4320. Null
  // falls back to the default of 800 or the default title, while an empty title is kept as empty.
  // Fractions such as 1000.5 are not rounded.
  const std::vector<Case> cases = {
      {{{"width", 200}, {"height", 5000}, {"title", "Race"}}, 480, 4320, "Race"},
      {{{"width", 9000}, {"height", 100}, {"title", ""}}, 7680, 360, ""},
      {{{"width", 1000.5}, {"height", nullptr}, {"title", nullptr}},
       1000.5,
       800,
       "\xD9\x88\xD9\x84\xD8\xAA\xD9\x88"},
  };
  int n = 0;
  for (const auto& c : cases) {
    json arguments = c.arguments;
    arguments["url"] = kOrigin + "/app/g";
    // Each case needs a label of its own, since a label that is already open would raise that
    // window instead of building one. Counting starts at 1, which the i + 1 below matches.
    arguments["label"] = "velto-battle-" + std::to_string(++n);
    auto answer = open(arguments);
    ASSERT_TRUE(answer) << answer.error();
  }
  const auto built = app->built_windows();
  ASSERT_EQ(built.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].arguments.dump());
    EXPECT_EQ(built[i].label, "velto-battle-" + std::to_string(i + 1));
    ASSERT_TRUE(built[i].inner_size);
    EXPECT_EQ(built[i].inner_size->width, cases[i].width);
    EXPECT_EQ(built[i].inner_size->height, cases[i].height);
    EXPECT_EQ(built[i].title, cases[i].title);
  }
}

TEST_F(OpenWindowTest, AnOpenLabelIsBroughtToTheFrontUnchanged) {
  // "Game #1!" is reduced to "Game1", so the second request below, which asks for "Game1"
  // outright, meets the same window.
  ASSERT_TRUE(open({{"url", kOrigin + "/app/first"}, {"label", "Game #1!"}}));
  auto game = app->fake_window("Game1");
  ASSERT_TRUE(game);
  game->clear_log();
  // Show and focus failures are dropped.
  game->fail("show");
  game->fail("set_focus");

  auto again =
      open({{"url", kOrigin + "/app/second"}, {"label", "Game1"}, {"width", 500}, {"title", "Other"}});
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, json(nullptr));
  EXPECT_EQ(app->built_windows().size(), 1U);
  EXPECT_EQ(game->log(), (Log{"show", "set_focus"}));
  EXPECT_EQ(game->url().value(), kOrigin + "/app/first");
}

TEST_F(OpenWindowTest, TheLabelMainBringsTheMainWindowToTheFront) {
  // "main" is looked up like other labels, so the address is not opened anywhere: no window is
  // built and the main window is just shown and focused.
  auto answer = open({{"url", kOrigin + "/app/x"}, {"label", "main"}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(app->built_windows().empty());
  EXPECT_EQ(main->log(), (Log{"show", "set_focus"}));
}

TEST_F(OpenWindowTest, RefusedAddressesOpenNothing) {
  struct Case {
    std::string url;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"http://" + kHost + "/app/x", "velto_open_window: foreign host refused"},
      {"https://foreign.localhost/app/x", "velto_open_window: foreign host refused"},
      {"/app/x", "velto_open_window: bad address"},
      {"", "velto_open_window: bad address"},
  };
  for (const auto& c : cases) {
    // The label names a window that is open. If the label were looked up before the address was
    // checked, main would be shown and focused, and its log would not stay empty.
    auto answer = open({{"url", c.url}, {"label", "main"}});
    ASSERT_FALSE(answer) << c.url;
    EXPECT_EQ(answer.error(), c.error);
  }
  EXPECT_TRUE(app->built_windows().empty());
  EXPECT_TRUE(main->log().empty());
}

TEST_F(OpenWindowTest, AnotherPortOnThePanelHostIsAccepted) {
  // The host is compared without the port, and the port is kept in the address that the window
  // gets.
  auto answer = open({{"url", kOrigin + ":8443/app/x"}});
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_EQ(app->built_windows().size(), 1U);
  EXPECT_EQ(std::get<webshell::ExternalUrl>(app->built_windows()[0].url).href, kOrigin + ":8443/app/x");
}

TEST_F(OpenWindowTest, ABuildFailureIsTheAnswer) {
  // The fake's error text must come back word for word, without the command's name in front.
  app->fail_builds("a window with the label `velto-game` already exists");
  auto answer = open({{"url", kOrigin + "/app/x"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "a window with the label `velto-game` already exists");
}

TEST_F(OpenWindowTest, ArgumentErrorsComeBeforeTheAddressCheck) {
  struct Case {
    json arguments;
    std::string error;
  };
  // The "width" case also has a foreign address. Its expected error is the argument's, which shows
  // that arguments are read before the host is judged.
  const std::vector<Case> cases = {
      {json::object(), "invalid args `url` for command `velto_open_window`: missing required key"},
      {{{"url", "https://foreign.localhost/"}, {"width", "big"}},
       "invalid args `width` for command `velto_open_window`: expected a number or null"},
      {{{"url", kOrigin + "/x"}, {"height", json::array()}},
       "invalid args `height` for command `velto_open_window`: expected a number or null"},
      {{{"url", kOrigin + "/x"}, {"label", 5}},
       "invalid args `label` for command `velto_open_window`: expected a string or null"},
      {{{"url", kOrigin + "/x"}, {"title", false}},
       "invalid args `title` for command `velto_open_window`: expected a string or null"},
  };
  for (const auto& c : cases) {
    auto answer = open(c.arguments);
    ASSERT_FALSE(answer) << c.arguments;
    EXPECT_EQ(answer.error(), c.error);
  }
  EXPECT_TRUE(app->built_windows().empty());
}

// A second instance, with a stand-in in place of the program's own executable.
class OpenAppWindowTest : public testing::Test {
 protected:
  // The lookup captures the fixture and works out the path when called, so it must not outlive the
  // test. It does not check that the program exists, which the failure tests rely on.
  ExecutableLookup stand_in() {
    return [this]() -> platform::Result<std::filesystem::path, platform::OsError> {
      return stand_ins.bin() / "second-instance";
    };
  }

  test_support::ScratchFolder scratch;
  // Built from the scratch folder's path, so it has to stay declared after scratch.
  test_support::StandIns stand_ins{scratch.path()};
};

TEST_F(OpenAppWindowTest, StartsTheProgramWithTheNormalisedAddressAlone) {
  stand_ins.add("second-instance");
  // Normalising lowers the scheme and host but leaves "%7e" and the fragment as they were.
  const std::string asked = "HTTPS://" + upper(kHost) + "/app/other?a=1&b=%7e#top";
  auto opened = open_app_window(asked, stand_in());
  ASSERT_TRUE(opened) << opened.error();
  ASSERT_TRUE(stand_ins.wait_for_calls("second-instance", 1));
  // The outer list holds the runs and the inner one a run's arguments: one run, given the address
  // and nothing else.
  EXPECT_EQ(stand_ins.calls("second-instance"),
            (std::vector<std::vector<std::string>>{{kOrigin + "/app/other?a=1&b=%7e#top"}}));
}

TEST_F(OpenAppWindowTest, RefusalsCarryNoPrefixButTheFirst) {
  stand_ins.add("second-instance");
  struct Case {
    std::string url;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"https://foreign.localhost/app/x", "foreign host refused"},
      {"http://" + kHost + "/app/x", "foreign host refused"},
      {"app/x", "bad address"},
  };
  // The program is in place, so a wrongly accepted address would start it and show up in the call
  // check at the end.
  for (const auto& c : cases) {
    auto opened = open_app_window(c.url, stand_in());
    ASSERT_FALSE(opened) << c.url;
    EXPECT_EQ(opened.error(), c.error);
  }
  // The arm itself gives the same texts.
  auto app = std::make_shared<FakeApp>();
  // There is no calling window here, and the refusal still comes from the address check.
  auto answer =
      test::invoke(app, nullptr, "velto_open_app_window", json{{"url", "https://foreign.localhost/"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "foreign host refused");
  auto missing = test::invoke(app, nullptr, "velto_open_app_window", json::object());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "invalid args `url` for command `velto_open_app_window`: missing required key");
  EXPECT_TRUE(stand_ins.calls("second-instance").empty());
}

TEST_F(OpenAppWindowTest, ExecutableAndStartFailuresAreTheSystemText) {
  // This lookup fails before there is a path to run; the next case gets a path at which there is
  // no file. Both must end in the same system text.
  auto lookup_fails = []() -> platform::Result<std::filesystem::path, platform::OsError> {
    return platform::unexpected(platform::os_error(ENOENT));
  };
  auto no_path = open_app_window(kOrigin + "/app/x", lookup_fails);
  ASSERT_FALSE(no_path);
  EXPECT_EQ(no_path.error(), "No such file or directory (os error 2)");

  auto missing_program = open_app_window(kOrigin + "/app/x", stand_in());
  ASSERT_FALSE(missing_program);
  EXPECT_EQ(missing_program.error(), "No such file or directory (os error 2)");

  // The file now exists but is not an executable, so the start fails with error 13 instead of
  // error 2.
  test_support::write_text(stand_ins.bin() / "second-instance", "not a program");
  auto not_executable = open_app_window(kOrigin + "/app/x", stand_in());
  ASSERT_FALSE(not_executable);
  EXPECT_EQ(not_executable.error(), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace windows
