/*
 * Checks the velto_window_ctl command by running it against a fake window and comparing the answer
 * and the window's log of operations with what is expected. A shared fixture supplies the app, the
 * calling window and a helper that sends JSON arguments through the command table. Two tables
 * drive the parameterized suites, one for plain runs and one in which a named window operation is
 * made to fail. The remaining tests cover unknown ops, badly typed arguments and a second window
 * that must stay untouched.
 */
#include "windows/window_control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "webshell/testing/fake_shell.h"
#include "window_commands.h"

namespace windows {
namespace {

using nlohmann::json;
using webshell::testing::FakeApp;
using webshell::testing::FakeWindow;
using Log = std::vector<std::string>;

// GoogleTest builds a new fixture for each test and each table row, so every log starts empty and
// no injected failure carries over.
class WindowControlTest : public testing::Test {
 protected:
  webshell::Answer control(json arguments) {
    return test::invoke(app, window, "velto_window_ctl", arguments);
  }

  // Must stay declared before `window`, whose initializer calls into it; members are initialized
  // in declaration order.
  std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>();
  std::shared_ptr<FakeWindow> window = app->add_window("velto-battle-1", "https://app.example/game");
};

// `operations` is the whole expected log in order, so an extra, missing or swapped operation fails
// the case.
struct OpCase {
  std::string name;
  json arguments;
  Log operations;
};

class WindowControlOpTest : public WindowControlTest, public testing::WithParamInterface<OpCase> {};

// A size op leaves fullscreen and maximized state before it resizes, then centres. Width is held
// to 320..7680 and height to 240..4320, each on its own: 100x100 becomes 320x240, and 10000x5000
// becomes 7680x4320. A missing or null side takes its default from 1280x800, so null x 600 gives
// 1280x600.
const std::vector<OpCase> kOpCases = {
    {"size_defaults",
     {{"op", "size"}},
     {"set_fullscreen off", "unmaximize", "set_inner_size 1280x800", "center"}},
    {"size_null_width_is_default",
     {{"op", "size"}, {"width", nullptr}, {"height", 600}},
     {"set_fullscreen off", "unmaximize", "set_inner_size 1280x600", "center"}},
    {"size_below_the_least",
     {{"op", "size"}, {"width", 100}, {"height", 100}},
     {"set_fullscreen off", "unmaximize", "set_inner_size 320x240", "center"}},
    {"size_above_the_most",
     {{"op", "size"}, {"width", 10000}, {"height", 5000}},
     {"set_fullscreen off", "unmaximize", "set_inner_size 7680x4320", "center"}},
    {"size_keeps_fractions",
     {{"op", "size"}, {"width", 1024.5}, {"height", 700.25}},
     {"set_fullscreen off", "unmaximize", "set_inner_size 1024.5x700.25", "center"}},
    {"size_at_the_bounds",
     {{"op", "size"}, {"width", 320}, {"height", 4320}},
     {"set_fullscreen off", "unmaximize", "set_inner_size 320x4320", "center"}},
    {"close", {{"op", "close"}}, {"close"}},
    {"front", {{"op", "front"}}, {"show", "set_focus"}},
    {"framed", {{"op", "framed"}}, {"set_decorations on"}},
    {"frameless", {{"op", "frameless"}}, {"set_decorations off"}},
    {"maximize_ignores_sizes", {{"op", "maximize"}, {"width", 100}, {"height", 100}}, {"maximize"}},
    {"fullscreen", {{"op", "fullscreen"}}, {"set_fullscreen on"}},
};

TEST_P(WindowControlOpTest, CarriesOutTheOperationsInOrder) {
  auto answer = control(GetParam().arguments);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json(nullptr));
  EXPECT_EQ(window->log(), GetParam().operations);
}

// The row name becomes part of the test name, so it must be unique within its table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Ops, WindowControlOpTest, testing::ValuesIn(kOpCases),
                         [](const auto& info) { return info.param.name; });

// Ops match exactly: case, a trailing space and spelling all count. The loop shares one window, so
// the single log check at the end covers every op tried.
TEST_F(WindowControlTest, UnknownOpsChangeNothing) {
  for (const std::string op : {"Size", "FRONT", "close ", "", "maximise", "toggle"}) {
    auto answer = control({{"op", op}, {"width", 800}});
    ASSERT_FALSE(answer) << "op '" << op << "'";
    EXPECT_EQ(answer.error(), "velto_window_ctl: unknown op") << "op '" << op << "'";
  }
  EXPECT_TRUE(window->log().empty());
}

// `failing` is the bare operation name, without the argument that the log shows: "set_fullscreen"
// also fails "set_fullscreen off".
struct FailureCase {
  std::string name;
  json arguments;
  std::string failing;
  std::optional<std::string> error;  // none: the answer is null
  Log operations;
};

class WindowControlFailureTest : public WindowControlTest, public testing::WithParamInterface<FailureCase> {};

// Whether a failure counts depends on the op as well as the operation. A failed set_fullscreen is
// dropped within size but is the answer for fullscreen. In size only set_inner_size reports its
// failure, and it stops the run before center; in front a failed show still lets set_focus run.
// The failing operation itself is logged too.
const std::vector<FailureCase> kFailureCases = {
    {"size_fullscreen_dropped",
     {{"op", "size"}},
     "set_fullscreen",
     std::nullopt,
     {"set_fullscreen off", "unmaximize", "set_inner_size 1280x800", "center"}},
    {"size_unmaximize_dropped",
     {{"op", "size"}},
     "unmaximize",
     std::nullopt,
     {"set_fullscreen off", "unmaximize", "set_inner_size 1280x800", "center"}},
    {"size_center_dropped",
     {{"op", "size"}},
     "center",
     std::nullopt,
     {"set_fullscreen off", "unmaximize", "set_inner_size 1280x800", "center"}},
    {"size_failure_skips_centring",
     {{"op", "size"}},
     "set_inner_size",
     "set_inner_size failed",
     {"set_fullscreen off", "unmaximize", "set_inner_size 1280x800"}},
    {"front_show_dropped", {{"op", "front"}}, "show", std::nullopt, {"show", "set_focus"}},
    {"front_focus_passed_on", {{"op", "front"}}, "set_focus", "set_focus failed", {"show", "set_focus"}},
    {"close", {{"op", "close"}}, "close", "close failed", {"close"}},
    {"framed", {{"op", "framed"}}, "set_decorations", "set_decorations failed", {"set_decorations on"}},
    {"frameless",
     {{"op", "frameless"}},
     "set_decorations",
     "set_decorations failed",
     {"set_decorations off"}},
    {"maximize", {{"op", "maximize"}}, "maximize", "maximize failed", {"maximize"}},
    {"fullscreen", {{"op", "fullscreen"}}, "set_fullscreen", "set_fullscreen failed", {"set_fullscreen on"}},
};

TEST_P(WindowControlFailureTest, PassesOnOrDropsTheFailure) {
  const FailureCase& c = GetParam();
  // Has to be set before the command runs, since `control` waits for the answer.
  window->fail(c.failing);
  auto answer = control(c.arguments);
  if (c.error) {
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), *c.error);
  } else {
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, json(nullptr));
  }
  EXPECT_EQ(window->log(), c.operations);
}

INSTANTIATE_TEST_SUITE_P(Failures, WindowControlFailureTest, testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return info.param.name; });

// The sizes are checked even for ops that don't use them: close with a boolean height is refused
// and the window stays open. Raw bytes hold no named arguments, and the error is reported under
// `op`.
TEST_F(WindowControlTest, ArgumentErrorsComeBeforeAnyOperation) {
  struct Case {
    json arguments;
    std::string error;
  };
  const std::vector<Case> cases = {
      {json::object(), "invalid args `op` for command `velto_window_ctl`: missing required key"},
      {{{"op", 3}}, "invalid args `op` for command `velto_window_ctl`: expected a string"},
      {{{"op", "size"}, {"width", "wide"}},
       "invalid args `width` for command `velto_window_ctl`: expected a number or null"},
      {{{"op", "close"}, {"height", true}},
       "invalid args `height` for command `velto_window_ctl`: expected a number or null"},
  };
  for (const auto& c : cases) {
    auto answer = control(c.arguments);
    ASSERT_FALSE(answer) << c.arguments;
    EXPECT_EQ(answer.error(), c.error);
  }
  auto raw = test::invoke(app, window, "velto_window_ctl", webshell::RawBytes{1, 2});
  ASSERT_FALSE(raw);
  EXPECT_EQ(
      raw.error(),
      "invalid args `op` for command `velto_window_ctl`: expected a JSON object of arguments, got raw bytes");
  EXPECT_TRUE(window->log().empty());
}

// Both windows belong to the same app, so this shows that the target is the window that made the
// call, not one picked from the app.
TEST_F(WindowControlTest, ActsOnTheCallingWindowOnly) {
  auto main = app->add_window("main", "https://app.example/app/typing");
  ASSERT_TRUE(control({{"op", "maximize"}}));
  EXPECT_EQ(window->log(), Log{"maximize"});
  EXPECT_TRUE(main->log().empty());
}

}  // namespace
}  // namespace windows
