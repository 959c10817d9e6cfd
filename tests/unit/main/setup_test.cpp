#include "main/setup.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "platform/environment.h"
#include "signin/signout_watch.h"
#include "stand_in_reg.h"
#include "tovani/download.h"
#include "unit_support.h"
#include "webshell/testing/fake_shell.h"
#include "windows/page_ready.h"
#include "windows/speech.h"

namespace {

using test_support::kPanelHost;

using webshell::AppPage;
using webshell::ExternalUrl;
using webshell::testing::FakeApp;

class SetupTest : public testing::Test {
 protected:
  // Shared sign-in off: these cases are about the windows, and must not touch the user's
  // sign-in directory and vault or leave watcher threads behind.
  SetupTest() : saved_switch_(platform::get_env("VELTO_SHARED_SIGNIN")) {
    // The environment belongs to the whole process, so the old value is read in the initializer
    // above, before this line overwrites it.
    platform::set_env("VELTO_SHARED_SIGNIN", "0");
    // Answers only the first `reg` call; a second one would print nothing. With 1065 here the
    // window scripts below carry the language "fa".
    reg.answer(1, "    Installer Language    REG_SZ    1065\n");
  }
  ~SetupTest() override {
    // Unset and empty are different states, so a variable that was absent is removed again instead
    // of being set to an empty text.
    if (saved_switch_)
      platform::set_env("VELTO_SHARED_SIGNIN", *saved_switch_);
    else
      platform::unset_env("VELTO_SHARED_SIGNIN");
  }

  std::optional<std::string> saved_switch_;

  StandInReg reg;
  std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>(webshell::Context{
      {"io.velto.desktop.typing", "Velto-typing", "2.5.0", std::nullopt, "brellix-app"}, {}, nullptr, {}});
};

TEST_F(SetupTest, BuildsTheSplashThenTheHiddenMainWindowAtTheStartAddress) {
  const std::string start = "https://" + kPanelHost + "/app/typing?standalone=1";
  ASSERT_TRUE(shell::setup_app(app, {"Brellix", start}));
  const auto built = app->built_windows();
  ASSERT_EQ(built.size(), 2u);
  EXPECT_EQ(built[0].label, "splash");
  // The language comes from the canned `reg` answer, so this also shows that the answer was read
  // before the splash was built.
  EXPECT_EQ(built[0].initialization_script, R"(window.__VT_LANG="fa";)");
  EXPECT_EQ(built[1].label, "main");
  ASSERT_TRUE(std::holds_alternative<ExternalUrl>(built[1].url));
  EXPECT_EQ(std::get<ExternalUrl>(built[1].url).href, start);
  EXPECT_FALSE(built[1].visible);
  // Compares only the beginning, because more script follows these two assignments in the main
  // window.
  EXPECT_TRUE(built[1].initialization_script.starts_with("window.__VT_PANEL_URL=\"" + start +
                                                         "\";\nwindow.__VT_BOOT_LANG=\"fa\";\n"));
  // One `reg` call serves both windows: the language is looked up once and the same value goes
  // into both scripts.
  EXPECT_EQ(reg.calls().size(), 1u);
}

TEST_F(SetupTest, MainWindowOpensTheParsedAddressWhileThePageKeepsTheText) {
  // The panel host begins with "app.", so substr(4) keeps the domain and the first label is put
  // back in capitals. The two trailing spaces are part of the text.
  const std::string start = "https://APP." + kPanelHost.substr(4) + "/app/typing?x=1  ";
  ASSERT_TRUE(shell::setup_app(app, {"Brellix", start}));
  const auto built = app->built_windows();
  ASSERT_EQ(built.size(), 2u);
  ASSERT_TRUE(std::holds_alternative<ExternalUrl>(built[1].url));
  // Parsing lowers the host's case and drops the trailing spaces. The script checked next must
  // still hold the text as it was passed in, capitals and spaces included.
  EXPECT_EQ(std::get<ExternalUrl>(built[1].url).href, "https://" + kPanelHost + "/app/typing?x=1");
  EXPECT_TRUE(built[1].initialization_script.starts_with("window.__VT_PANEL_URL=\"" + start + "\";\n"));
}

// The beginning is compared as text, with its case, so a valid address in capitals is not opened
// directly, although choose_start_url lets such an address through.
TEST_F(SetupTest, AddressNotBeginningWithLowerCaseHttpOpensTheIndexPage) {
  ASSERT_TRUE(shell::setup_app(app, {"Brellix", "HTTPS://" + kPanelHost + "/app/typing"}));
  const auto built = app->built_windows();
  ASSERT_EQ(built.size(), 2u);
  ASSERT_TRUE(std::holds_alternative<AppPage>(built[1].url));
  EXPECT_EQ(std::get<AppPage>(built[1].url).path, "index.html");
  // The page still learns the address it was started with.
  EXPECT_TRUE(built[1].initialization_script.starts_with("window.__VT_PANEL_URL=\"HTTPS://" + kPanelHost +
                                                         "/app/typing\";"));
}

TEST_F(SetupTest, HttpAddressThatDoesNotParseStopsTheStart) {
  // Begins with lower-case http and so gets as far as parsing, where the unclosed bracket makes
  // the host invalid.
  auto result = shell::setup_app(app, {"Brellix", "http://[broken"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "invalid start address");
  // Not even the splash was built, so the address has to be parsed before the first window.
  EXPECT_TRUE(app->built_windows().empty());
}

TEST_F(SetupTest, MainWindowFailureFailsTheStart) {
  // Makes the splash build fail as well; that failure is dropped, and the error checked below is
  // the one from the main window.
  app->fail_builds("engine gone");
  auto result = shell::setup_app(app, {"Brellix", "https://" + kPanelHost + "/app/typing"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "engine gone");
}

// Like the slots, the page's ready flag, the speech probe and the seen sign-out are there
// before the first page can call.
TEST_F(SetupTest, RegistersTheApplicationsOwnStateBeforeAnyWindow) {
  // Ends the start at the main window, so what the state holds afterwards was registered earlier.
  app->fail_builds("engine gone");
  ASSERT_FALSE(shell::setup_app(app, {"Brellix", "https://app.velto.localhost/app/typing"}));
  auto page_ready = app->state().get<windows::PageReady>();
  ASSERT_NE(page_ready, nullptr);
  EXPECT_FALSE(page_ready->ready);
  EXPECT_NE(app->state().get<windows::TtsProbe>(), nullptr);
  auto seen = app->state().get<signin::SeenSignOut>();
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->stamp.load(), 0);

  // A second application has state of its own.
  auto other = std::make_shared<FakeApp>();
  other->fail_builds("engine gone");
  ASSERT_FALSE(shell::setup_app(other, {"Brellix", "https://app.velto.localhost/app/typing"}));
  // Changes one application's flag and reads the other's: an object shared by both, such as a
  // static one, would fail here.
  page_ready->ready = true;
  EXPECT_FALSE(other->state().get<windows::PageReady>()->ready);
  EXPECT_NE(other->state().get<signin::SeenSignOut>(), seen);
}

// The slots come first: even a start that fails at the main window has registered them, so a
// command from the first page always finds them.
TEST_F(SetupTest, RegistersEmptyDownloadSlotsBeforeAnyWindow) {
  app->fail_builds("engine gone");
  ASSERT_FALSE(shell::setup_app(app, {"Brellix", "https://" + kPanelHost + "/app/typing"}));
  auto update = app->state().get<tovani::UpdateSlot>();
  auto tovani = app->state().get<tovani::TovaniSlot>();
  ASSERT_NE(update, nullptr);
  ASSERT_NE(tovani, nullptr);
  // Both slots are handled through their common base, so the same checks run on each. The handles
  // above stay in scope for as long as the raw pointers are used.
  for (tovani::DownloadSlot* slot :
       {static_cast<tovani::DownloadSlot*>(update.get()), static_cast<tovani::DownloadSlot*>(tovani.get())}) {
    EXPECT_FALSE(slot->poisoned());
    // Two answers come back: the result says whether the record could be reached, and its value
    // whether the record was empty. Hence the two checks after the call.
    auto empty = slot->with_record([](std::optional<tovani::Download>& record) -> platform::Result<bool> {
      return !record.has_value();
    });
    ASSERT_TRUE(empty);
    EXPECT_TRUE(*empty);
  }
}

}  // namespace
