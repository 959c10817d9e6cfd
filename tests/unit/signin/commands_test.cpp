/*
 * Sends the sign-in commands from fake windows and checks the answer, the lines logged, the calls
 * made on the window, the stamp kept in memory and what is left on disk. SigninShellTest supplies
 * the application, its main window, the switch, the marker and a scratch directory. Together the
 * tests fix an order: arguments are read first, then the caller is judged, then the switch, and a
 * blank text is refused before the lock is tried. Clearing the window comes last, once the
 * sign-out itself has succeeded.
 */
#include <gtest/gtest.h>
#include <velto/edition.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "main/dispatcher.h"
#include "panel/panel_address.h"
#include "platform/environment.h"
#include "signin/signout_watch.h"
#include "signin_shell_fixture.h"

namespace signin_shell_test {
namespace {

using nlohmann::json;
using webshell::Answer;

// Both strings must stay above the caller table, which is built from them during start-up.
const std::string kOrigin(velto::edition::kWebOrigin);
const std::string kPanel(panel::PANEL_URL);

// Each command that tests its caller, with arguments it accepts.
struct CommandCall {
  std::string command;
  json args;
};
// velto_signin_forget is missing here because it answers any window; ForgetHasNoCallerTest covers
// it. The arguments are acceptable ones, so a refusal can only come from the caller test. The JSON
// library reads a braced list of pairs that start with a string as an object: {{"ticket", "x"}} is
// {"ticket":"x"}.
const CommandCall kCallerTested[] = {
    {"velto_signin_state", json::object()},
    {"velto_signin_mint", {{"access", "access-token-0123456789"}}},
    {"velto_signin_share", {{"ticket", "ticket-0123456789"}}},
    {"velto_signin_forget_here", json::object()},
};

struct Caller {
  std::string name;
  std::string label;
  std::string url;
  // Makes the window fail when asked for its address. A caller whose address cannot be learned is
  // refused like a foreign one.
  bool url_query_fails;
};
// Each row breaks the rule in one respect: the label must be exactly "main", case included, or the
// page must be on the web origin over https. The http row drops the first five characters of
// kOrigin, "https", and puts "http" in front, so it relies on the origin starting that way.
const Caller kForeignCallers[] = {
    {"label_Main", "Main", kPanel, false},
    {"label_main2", "main2", kPanel, false},
    {"game_window", "velto-battle-1", kPanel, false},
    {"http_page", "main", "http" + kOrigin.substr(5) + "/app/typing", false},
    {"other_host", "main", "https://foreign.localhost/app/typing", false},
    {"local_page", "main", "brellix-app://localhost/index.html", false},
    {"address_unknown", "main", kPanel, true},
};

struct CallerCase {
  std::string name;
  CommandCall call;
  Caller caller;
  bool switch_on;
};

void PrintTo(const CallerCase& c, std::ostream* os) {
  *os << c.name;
}

// Combines 4 commands, 7 callers and both switch positions into 56 cases, with names such as
// velto_signin_mint_other_host_off. Running both positions shows that the caller is judged before
// the switch: with the switch off, a mint from the main window would answer false, not "no".
std::vector<CallerCase> caller_cases() {
  std::vector<CallerCase> cases;
  for (const auto& call : kCallerTested)
    for (const auto& caller : kForeignCallers)
      for (bool on : {true, false})
        cases.push_back({call.command + "_" + caller.name + (on ? "_on" : "_off"), call, caller, on});
  return cases;
}

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ForeignCallerTest : public SigninShellTest, public testing::WithParamInterface<CallerCase> {};

TEST_P(ForeignCallerTest, AnswersNoAndTouchesNothing) {
  const auto& param = GetParam();
  set_switch(param.switch_on ? "1" : "0");
  // A marker that differs from the stamp in memory makes a wrong step visible: if the command took
  // the marker over, seen->stamp would become 77 instead of staying 0.
  write_marker("77");
  // The main window already exists in the fixture and is reused; other labels get a window of
  // their own.
  auto window = param.caller.label == "main" ? main : app->add_window(param.caller.label, param.caller.url);
  window->set_url(param.caller.url);
  window->fail_url_query(param.caller.url_query_fails);
  // Comes after the set-up, so that the log checked below holds only what the command did.
  window->clear_log();

  Answer answer;
  const auto lines = signin_lines_of([&] { answer = call(window, param.call.command, param.call.args); });

  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "no");
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(window->log().empty());
  EXPECT_EQ(seen->stamp.load(), 0);
  EXPECT_FALSE(std::filesystem::exists(lock_path()));
}

INSTANTIATE_TEST_SUITE_P(Callers, ForeignCallerTest, testing::ValuesIn(caller_cases()),
                         [](const auto& info) { return info.param.name; });

// A window of another label on a foreign page gets a normal answer, not "no". It is false here
// because the switch is off.
TEST_F(SigninShellTest, ForgetHasNoCallerTest) {
  set_switch("0");
  auto game = app->add_window("velto-battle-1", "https://foreign.localhost/");
  const auto answer = call(game, "velto_signin_forget");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json(false));
  EXPECT_TRUE(game->log().empty());
}

// With the switch off the record commands answer at once and leave the directory alone.
struct OffCase {
  std::string name;
  CommandCall call;
  json expected;
};

void PrintTo(const OffCase& c, std::ostream* os) {
  *os << c.name;
}
// velto_signin_forget_here is left out because it still acts when the switch is off; the test
// after this group covers it.
const OffCase kOffCases[] = {
    {"state", {"velto_signin_state", json::object()}, {{"signed_in", false}}},
    {"mint", {"velto_signin_mint", {{"access", "access-token-0123456789"}}}, false},
    {"share", {"velto_signin_share", {{"ticket", "ticket-0123456789"}}}, false},
    {"forget", {"velto_signin_forget", json::object()}, false},
};

class SwitchedOffTest : public SigninShellTest, public testing::WithParamInterface<OffCase> {};

TEST_P(SwitchedOffTest, AnswersWithoutTouchingTheSharedSignin) {
  // The spaces around the 0 are part of the test: the value still has to count as off.
  set_switch(" 0 ");
  Answer answer;
  const auto lines =
      signin_lines_of([&] { answer = call(main, GetParam().call.command, GetParam().call.args); });
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, GetParam().expected);
  EXPECT_TRUE(lines.empty());
  EXPECT_FALSE(std::filesystem::exists(dir));
  EXPECT_TRUE(main->log().empty());
}

INSTANTIATE_TEST_SUITE_P(Commands, SwitchedOffTest, testing::ValuesIn(kOffCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(SigninShellTest, ForgetHereWhenOffStillClearsAndReloadsThePanelAddress) {
  set_switch("0");
  write_marker("1234\n");
  // A sub-page of the panel: the reload goes to the built-in panel address, not here.
  main->set_url(kOrigin + "/app/typing/lesson/2");
  main->clear_log();

  Answer answer;
  const auto lines = signin_lines_of([&] { answer = call(main, "velto_signin_forget_here"); });

  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json(false));
  EXPECT_EQ(lines, std::vector<std::string>{"forget: this app clears its cookies now"});
  // The order counts: the cookies are cleared before the panel loads again, or the page would come
  // up with the old session.
  EXPECT_EQ(main->log(), (std::vector<std::string>{"clear_browsing_data", "navigate " + kPanel}));
  // The marker's stamp is remembered, so the watch does not take this same sign-out for a new one
  // and clear the window again.
  EXPECT_EQ(seen->stamp.load(), 1234);
}

TEST_F(SigninShellTest, ForgetHereMarksTheStampOnlyInItsOwnApplication) {
  set_switch("0");
  write_marker("1234\n");
  // A second application with its own registered state, to show that the stamp is kept per
  // application and not per process.
  auto other = std::make_shared<webshell::testing::FakeApp>();
  signin::manage_signin_state(other->state());
  auto other_main = other->add_window("main", kPanel);

  Answer answer;
  (void)signin_lines_of([&] {
    answer =
        webshell::testing::invoke(&shell::invoke_dispatcher, other, other_main, "velto_signin_forget_here");
  });
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(other->state().get<signin::SeenSignOut>()->stamp.load(), 1234);
  EXPECT_EQ(seen->stamp.load(), 0);

  // This application has not seen that sign-out, so its watch still acts on it.
  set_switch(std::nullopt);
  // Drops what was logged earlier, so that the clearing and the navigation below can only come
  // from the watch.
  main->clear_log();
  (void)signin_lines_of([&] { EXPECT_TRUE(signin::check_signed_out_elsewhere(*main, kPanel, *seen)); });
  // The marker's 1234 is newer than the 0 this application had seen, so the watch acted and then
  // remembered the stamp.
  EXPECT_EQ(seen->stamp.load(), 1234);
  EXPECT_EQ(main->log(), (std::vector<std::string>{"clear_browsing_data", "navigate " + kPanel}));
}

TEST_F(SigninShellTest, ForgetHereWithoutTheApplicationsStateSignsNothingOut) {
  set_switch("0");
  write_marker("1234\n");
  // manage_signin_state() is not called for this application, so the command finds no place to
  // keep the stamp. It has to fail before it clears anything, as the empty log shows.
  auto bare = std::make_shared<webshell::testing::FakeApp>();
  auto bare_main = bare->add_window("main", kPanel);
  Answer answer;
  const auto lines = signin_lines_of([&] {
    answer =
        webshell::testing::invoke(&shell::invoke_dispatcher, bare, bare_main, "velto_signin_forget_here");
  });
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "sign-out state is not registered");
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(bare_main->log().empty());
}

TEST_F(SigninShellTest, ForgetHereGoesOnWhenClearingFails) {
  set_switch("0");
  // The failed call is still logged. Reloading the panel goes on regardless, and the command
  // reports success.
  main->fail("clear_browsing_data");
  main->clear_log();
  const auto answer = call(main, "velto_signin_forget_here");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(main->log(), (std::vector<std::string>{"clear_browsing_data", "navigate " + kPanel}));
}

// Arguments are read before anything else, the caller test included.
struct ArgumentCase {
  std::string name;
  std::string command;
  json args;
  // In the rows with "main2" two things are wrong at once, the argument and the caller. The
  // argument error must win; a caller test that ran first would answer "no".
  std::string label;
  std::string error;
};

void PrintTo(const ArgumentCase& c, std::ostream* os) {
  *os << c.name;
}
const ArgumentCase kArgumentCases[] = {
    {"mint_missing", "velto_signin_mint", json::object(), "main",
     "invalid args `access` for command `velto_signin_mint`: "},
    {"mint_number",
     "velto_signin_mint",
     {{"access", 5}},
     "main2",
     "invalid args `access` for command `velto_signin_mint`: "},
    {"share_missing",
     "velto_signin_share",
     {{"access", "x"}},
     "main2",
     "invalid args `ticket` for command `velto_signin_share`: "},
    {"share_null",
     "velto_signin_share",
     {{"ticket", nullptr}},
     "main",
     "invalid args `ticket` for command `velto_signin_share`: "},
};

class ArgumentTest : public SigninShellTest, public testing::WithParamInterface<ArgumentCase> {};

TEST_P(ArgumentTest, ArgumentErrorComesFirst) {
  // With the switch off a mint or share would answer false, so an error here also shows that the
  // arguments are read before the switch.
  set_switch("0");
  auto window = GetParam().label == "main" ? main : app->add_window(GetParam().label, kPanel);
  const auto answer = call(window, GetParam().command, GetParam().args);
  ASSERT_FALSE(answer);
  // Searching backwards from position 0 is a test for a prefix. The text after the colon is detail
  // that the table does not fix.
  EXPECT_EQ(answer.error().rfind(GetParam().error, 0), 0u) << answer.error();
}

INSTANTIATE_TEST_SUITE_P(Arguments, ArgumentTest, testing::ValuesIn(kArgumentCases),
                         [](const auto& info) { return info.param.name; });

// A blank token or ticket is refused before the lock: the directory is never created, and a
// held lock would have made it "busy" instead.
struct BlankCase {
  std::string name;
  CommandCall call;
  std::string error;
};

void PrintTo(const BlankCase& c, std::ostream* os) {
  *os << c.name;
}
// An em space counts as blank too, not only ASCII white space. The error word depends on the
// command: "bad-token" for mint, "bad-ticket" for share.
const BlankCase kBlankCases[] = {
    {"mint_spaces", {"velto_signin_mint", {{"access", "   "}}}, "bad-token"},
    {"mint_empty", {"velto_signin_mint", {{"access", ""}}}, "bad-token"},
    {"mint_unicode_space", {"velto_signin_mint", {{"access", "\u2003\n"}}}, "bad-token"},
    {"share_tabs", {"velto_signin_share", {{"ticket", "\t \t"}}}, "bad-ticket"},
};

class BlankTextTest : public SigninShellTest, public testing::WithParamInterface<BlankCase> {};

TEST_P(BlankTextTest, RefusedWithoutLockOrRequest) {
  Answer answer;
  const auto lines =
      signin_lines_of([&] { answer = call(main, GetParam().call.command, GetParam().call.args); });
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), GetParam().error);
  // The share command logs its lines under "adopt", not under its own name.
  const std::string step = GetParam().call.command == "velto_signin_mint" ? "mint: " : "adopt: ";
  EXPECT_EQ(lines, std::vector<std::string>{step + GetParam().error});
  EXPECT_FALSE(std::filesystem::exists(dir));
}

// If the lock were tried first, the answer would be "busy".
TEST_F(SigninShellTest, BlankTokenIsRefusedEvenWhileTheLockIsHeld) {
  hold_lock();
  const auto answer = call(main, "velto_signin_mint", {{"access", " "}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "bad-token");
}

INSTANTIATE_TEST_SUITE_P(Texts, BlankTextTest, testing::ValuesIn(kBlankCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(SigninShellTest, MintWhileAnotherProgramHoldsTheLockIsBusy) {
  hold_lock();
  Answer answer;
  const auto lines = signin_lines_of([&] {
    answer = call(main, "velto_signin_mint", {{"access", "access-token-0123456789"}});
  });
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "busy");
  EXPECT_EQ(lines, std::vector<std::string>{"mint: busy"});
  // The other holder's lock is not ours to remove.
  EXPECT_TRUE(std::filesystem::exists(lock_path()));
}

// The switch is not turned off here, so the command needs the lock and fails on it. Had it taken
// over the marker before succeeding, the stamp would be 99 instead of 7, and the watch would later
// miss that sign-out.
TEST_F(SigninShellTest, ForgetHereThatFailsLeavesTheWindowAndStampAlone) {
  hold_lock();
  write_marker("99");
  seen->stamp = 7;
  main->clear_log();
  Answer answer;
  const auto lines = signin_lines_of([&] { answer = call(main, "velto_signin_forget_here"); });
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "busy");
  EXPECT_EQ(lines, std::vector<std::string>{"forget: busy"});
  EXPECT_TRUE(main->log().empty());
  EXPECT_EQ(seen->stamp.load(), 7);
}

TEST_F(SigninShellTest, UncreatableDirectoryIsBusyAtOnce) {
  // A file where the directory's parent should be: the lock's directory cannot be made.
  test_support::write_text(scratch.path() / "file", "x");
  platform::set_env("VELTO_SIGNIN_DIR", (scratch.path() / "file" / "signin").string());
  const auto answer = call(main, "velto_signin_share", {{"ticket", "ticket-0123456789"}});
  ASSERT_FALSE(answer);
  // The caller gets the same word as for a held lock; the answer does not tell the two apart.
  EXPECT_EQ(answer.error(), "busy");
}

TEST_F(SigninShellTest, PlantedFolderIsBusyForEveryRecordCommandAndGetsNothing) {
  // A link where the sign-in directory belongs, pointing at a folder of someone else's choosing.
  const std::filesystem::path elsewhere = scratch.path() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  // The link takes the place of the directory before the first command runs. Following it would
  // put the lock file into the other folder, so the commands must refuse a link even though it
  // leads to a usable directory.
  std::filesystem::create_directory_symlink(elsewhere, dir);
  for (const auto& [command, args, line] : std::vector<std::tuple<std::string, nlohmann::json, std::string>>{
           {"velto_signin_mint", {{"access", "access-token-0123456789"}}, "mint: busy"},
           {"velto_signin_share", {{"ticket", "ticket-0123456789"}}, "adopt: busy"},
           {"velto_signin_forget", nlohmann::json::object(), "forget: busy"}}) {
    Answer answer;
    // command and args are structured bindings, which a lambda cannot capture by a plain & before
    // C++20, so each is bound to a reference of the same name.
    const auto lines =
        signin_lines_of([&, &command = command, &args = args] { answer = call(main, command, args); });
    ASSERT_FALSE(answer) << command;
    EXPECT_EQ(answer.error(), "busy") << command;
    EXPECT_EQ(lines, std::vector<std::string>{line});
  }
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << "a lock or marker went into the linked folder";
}

}  // namespace
}  // namespace signin_shell_test
