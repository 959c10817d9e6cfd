/*
 * Checks the commands by which the application's own page shows its window and reports that it is
 * ready. Each test builds a fake window with a chosen label and address and calls a command
 * function directly through the fixture's call helper. The gate commands act on the window alone,
 * while the ready command sets a flag in the application's state, which manage_window_state must
 * have registered first.
 */
#include "windows/page_gate.h"

#include <gtest/gtest.h>
#include <velto/edition.h>

#include <string>

#include "webshell/testing/fake_shell.h"
#include "windows/page_ready.h"
#include "windows/window_state.h"

namespace windows {
namespace {

using webshell::testing::FakeApp;
using webshell::testing::FakeWindow;

std::shared_ptr<FakeApp> set_up_app() {
  auto app = std::make_shared<FakeApp>();
  manage_window_state(app->state());
  return app;
}

class GateTest : public testing::Test {
 protected:
  // Takes the command function itself, so the name passed below stays the same whichever one runs.
  // Without a caller_app the fixture's application is used.
  webshell::Answer call(webshell::Answer (*arm)(webshell::InvokeRequest&),
                        const std::shared_ptr<FakeWindow>& window,
                        std::shared_ptr<FakeApp> caller_app = nullptr) {
    // The commands read no arguments.
    return webshell::testing::call_arm(arm, caller_app ? caller_app : app, window, "velto_gate_show",
                                       webshell::RawBytes{1, 2});
  }

  // Reads the registered state directly, so it may be used only on an application that went
  // through set_up_app.
  static bool ready(const std::shared_ptr<FakeApp>& of) { return of->state().get<PageReady>()->ready.load(); }
  [[nodiscard]] bool page_ready() const { return ready(app); }

  std::shared_ptr<FakeApp> app = set_up_app();
};

TEST_F(GateTest, BothGateNamesShowTheOwnPageAndNothingElse) {
  for (auto arm : {&velto_gate_show, &velto_gate_open}) {
    auto main = std::make_shared<FakeWindow>("main", std::string(velto::edition::kPanelUrl));
    // Hidden first so that the visible state checked below must come from the command; the log is
    // then cleared of the hide.
    ASSERT_TRUE(main->hide());
    main->clear_log();
    auto answer = call(arm, main);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_TRUE(answer->is_null());
    EXPECT_EQ(main->log(), std::vector<std::string>{"show"});
    EXPECT_TRUE(main->current_state().visible);
    // Showing the window must not count as the page being ready.
    EXPECT_FALSE(page_ready());
  }
}

TEST_F(GateTest, BothGateNamesRefuseOtherPagesAlike) {
  for (auto arm : {&velto_gate_show, &velto_gate_open}) {
    // Each pair has one thing wrong: the panel's address under another label, then the label
    // "main" on a foreign address. Both must match.
    for (const auto& [label, url] : std::vector<std::pair<std::string, std::string>>{
             {"main2", std::string(velto::edition::kPanelUrl)}, {"main", "https://foreign.localhost/"}}) {
      auto window = std::make_shared<FakeWindow>(label, url);
      EXPECT_EQ(call(arm, window).error(), "gate: not the application's own page");
      EXPECT_TRUE(window->log().empty());
    }
  }
}

TEST_F(GateTest, ShowFailureIsPassedOn) {
  for (auto arm : {&velto_gate_show, &velto_gate_open}) {
    auto main = std::make_shared<FakeWindow>("main", std::string(velto::edition::kPanelUrl));
    main->fail("show");
    EXPECT_EQ(call(arm, main).error(), "show failed");
  }
}

TEST_F(GateTest, GateOnVisibleWindowAnswersNull) {
  auto main = std::make_shared<FakeWindow>("main", std::string(velto::edition::kPanelUrl));
  ASSERT_TRUE(main->current_state().visible);
  auto answer = call(&velto_gate_show, main);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->is_null());
}

TEST_F(GateTest, ReadySetsTheFlagAndStaysSet) {
  auto main = std::make_shared<FakeWindow>("main", std::string(velto::edition::kPanelUrl));
  // The second round shows that reporting ready twice is no error.
  for (int i = 0; i < 2; ++i) {
    auto answer = call(&velto_app_ready, main);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_TRUE(answer->is_null());
    EXPECT_TRUE(page_ready());
  }
  // The ready command shows nothing itself.
  EXPECT_TRUE(main->log().empty());
}

TEST_F(GateTest, ReadyRefusesOtherPagesAndLeavesTheFlag) {
  auto game = std::make_shared<FakeWindow>("velto-battle-1", std::string(velto::edition::kPanelUrl));
  EXPECT_EQ(call(&velto_app_ready, game).error(), "ready: not the application's own page");
  // The label is right, but the splash page is not the panel page, so it cannot report ready on
  // the panel's behalf.
  auto splash = std::make_shared<FakeWindow>("main", "brellix-app://localhost/splash.html");
  EXPECT_EQ(call(&velto_app_ready, splash).error(), "ready: not the application's own page");
  EXPECT_FALSE(page_ready());
}

TEST_F(GateTest, EachApplicationHasItsOwnReadyFlag) {
  auto other = set_up_app();
  auto main = std::make_shared<FakeWindow>("main", std::string(velto::edition::kPanelUrl));
  ASSERT_TRUE(call(&velto_app_ready, main));
  EXPECT_TRUE(page_ready());
  // The flag lives in each application's state, not in a global, so setting one leaves the other
  // clear.
  EXPECT_FALSE(ready(other));

  // Registering again keeps the flag that is set: it is never cleared.
  manage_window_state(app->state());
  EXPECT_TRUE(page_ready());
  ASSERT_TRUE(call(&velto_app_ready, main, other));
  EXPECT_TRUE(ready(other));
}

TEST_F(GateTest, ReadyWithoutTheApplicationsStateIsRefused) {
  auto bare = std::make_shared<FakeApp>();
  auto main = std::make_shared<FakeWindow>("main", std::string(velto::edition::kPanelUrl));
  // Without registered state the command answers with an error.
  EXPECT_EQ(call(&velto_app_ready, main, bare).error(), "ready: page state is not registered");
  // The own-page test still comes first.
  auto game = std::make_shared<FakeWindow>("velto-battle-1", std::string(velto::edition::kPanelUrl));
  EXPECT_EQ(call(&velto_app_ready, game, bare).error(), "ready: not the application's own page");
}

}  // namespace
}  // namespace windows
