// The two sign-in flags end to end: the built program with the real Secret Service entry, the
// real lock file and marker, and the logout request going to the platform stand-in.

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/files.h"
#include "signin_context.h"
#include "signin_fixtures.h"
#include "signout_marker.h"
#include "vault.h"

namespace {

using namespace std::chrono_literals;
using shared_signin::SharedRecord;
using signin_test::ProgramRun;

// The "/", "+" and "=" would show any escaping on the way from the vault to the logout request.
const std::string kToken = "refresh/token+abc=";
const std::string kSignedIn = "shared sign-in: signed in\n";
const std::string kSignedOut = "shared sign-in: signed out\n";

class SigninFlagsTest : public testing::Test {
 protected:
  // The vault entry is the default one, the same that the program under test uses, and just the
  // directory is redirected. Tests that share a keyring therefore must not run at the same time.
  SigninFlagsTest() : context_(shared_signin::default_signin_context()) {
    context_.dir = dir_.path() / "shared";
  }

  void SetUp() override {
    // A fatal failure here skips the test's body, so no test runs without a server; TearDown still
    // runs.
    ASSERT_TRUE(standin_.start());
    ASSERT_TRUE(shared_signin::vault_delete(context_));
  }
  void TearDown() override { (void)shared_signin::vault_delete(context_); }

  // Runs the program with the flags, the shared directory pointed at this test's folder.
  ProgramRun run(const std::vector<std::string>& args,
                 std::map<std::string, std::optional<std::string>> env = {}) {
    // emplace does not replace, so a directory that a case sets in its own env wins over this one.
    env.emplace("VELTO_SIGNIN_DIR", context_.dir.string());
    return signin_test::run_program(SIGNIN_CLI_PROGRAM, args, env);
  }

  void store(const std::string& text) { ASSERT_TRUE(shared_signin::vault_write(context_, text)); }
  void store_record() { store(SharedRecord{1, "u1", kToken, 5}.to_json()); }
  [[nodiscard]] std::optional<std::string> stored_text() const {
    // A vault error becomes a text that equals neither nullopt nor any text stored here, so an
    // equality check on the entry fails and shows it.
    return shared_signin::vault_read(context_).value_or("<vault error>");
  }
  [[nodiscard]] bool marker_exists() const { return std::filesystem::exists(context_.dir / "signed-out-at"); }

  test_support::ScratchFolder dir_;
  signin_test::StandIn standin_;
  shared_signin::SigninContext context_;
};

// Without a stored text the vault is left empty; a variable in env without a value is removed from
// the program's environment.
struct StateCase {
  const char* label;
  std::vector<std::string> args;
  std::optional<std::string> stored;
  std::map<std::string, std::optional<std::string>> env;
  std::string line;
};

void PrintTo(const StateCase& c, std::ostream* os) {
  *os << c.label;
}

class StateFlagTest : public SigninFlagsTest, public testing::WithParamInterface<StateCase> {};

// Standard output must match the line exactly, while standard error may hold other lines as long
// as none mentions the shared sign-in.
TEST_P(StateFlagTest, PrintsOnlyTheStateLine) {
  if (GetParam().stored) store(*GetParam().stored);
  const ProgramRun result = run(GetParam().args, GetParam().env);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, GetParam().line);
  EXPECT_EQ(result.err.find("shared sign-in"), std::string::npos) << result.err;
  // Reading the state changes nothing: no lock, no request, no marker, the entry as it was.
  EXPECT_EQ(stored_text(), GetParam().stored);
  EXPECT_FALSE(marker_exists());
  EXPECT_FALSE(std::filesystem::exists(context_.dir / "device.lock"));
  EXPECT_TRUE(standin_.requests().empty());
}

// Has to be defined before kStateCases, which copies it: globals of one file are initialised in
// the order of their definitions.
const std::string kValid = R"({"v":1,"user_id":"u1","refresh_token":"refresh/token+abc=","updated_at":5})";

// The state flag wins in either order and even behind an address, so with both flags nothing is
// signed out. Switching the shared sign-in off does not change the answer either, since the flag
// reports what the vault holds. A record with version 2 counts as signed out.
const StateCase kStateCases[] = {
    {"valid_record", {"--velto-signin-state"}, kValid, {}, kSignedIn},
    {"no_record", {"--velto-signin-state"}, std::nullopt, {}, kSignedOut},
    {"invalid_record",
     {"--velto-signin-state"},
     R"({"v":2,"user_id":"u1","refresh_token":"abcdefghijklmnop"})",
     {},
     kSignedOut},
    {"shared_signin_switched_off",
     {"--velto-signin-state"},
     kValid,
     {{"VELTO_SHARED_SIGNIN", "0"}},
     kSignedIn},
    {"both_flags_state_first", {"--velto-signin-state", "--velto-signout"}, kValid, {}, kSignedIn},
    {"both_flags_signout_first",
     {"https://app.velto.localhost/", "--velto-signout", "--velto-signin-state"},
     kValid,
     {},
     kSignedIn},
};

INSTANTIATE_TEST_SUITE_P(Cases, StateFlagTest, testing::ValuesIn(kStateCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SigninFlagsTest, SignoutWithARecordRemovesItEverywhere) {
  ASSERT_TRUE(standin_.script("/api/auth/logout", {{"status", 200}, {"body", "{}"}}));
  store_record();
  const ProgramRun result = run({"--velto-signout"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "shared sign-in: signed out (record removed)\n");
  EXPECT_EQ(stored_text(), std::nullopt);
  // A marker that was written reads as a time above 0, so this checks its content and not just
  // that the file exists.
  EXPECT_GT(shared_signin::signed_out_at(context_.dir), 0);
  const auto logouts = standin_.requests_to("/api/auth/logout");
  ASSERT_EQ(logouts.size(), 1u);
  // The body is compared as text, so the order of the keys and the unescaped "/" are part of the
  // check.
  EXPECT_EQ(logouts[0]["body"], R"({"everywhere":true,"refreshToken":"refresh/token+abc="})");
}

// Without a record there is no token to revoke, hence no logout request, but the marker is still
// written and the exit code is 0.
TEST_F(SigninFlagsTest, SignoutWithoutARecord) {
  const ProgramRun result = run({"--velto-signout"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "shared sign-in: signed out (no record)\n");
  EXPECT_TRUE(marker_exists());
  EXPECT_TRUE(standin_.requests().empty());
}

TEST_F(SigninFlagsTest, SignoutWhileAnotherProcessHoldsTheLockIsBusy) {
  store_record();
  // Another process takes the lock and keeps it for longer than the three seconds.
  ASSERT_TRUE(platform::create_directories(context_.dir));
  ASSERT_TRUE(platform::write_file(context_.dir / "go", ""));
  platform::Command hold;
  hold.program = LOCK_CONTENDER;
  // Long enough for the sign-out to start and wait out its three seconds on a busy machine.
  hold.args = {"hold", context_.dir.string(), "15000"};
  auto holder = platform::Child::start(hold);
  ASSERT_TRUE(holder) << holder.error().text();
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  // The sign-out must not start before the lock file is there, or it could take the lock itself.
  // The loop also ends at the deadline, so the file is checked again after it.
  while (!std::filesystem::exists(context_.dir / "device.lock") &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(std::filesystem::exists(context_.dir / "device.lock"));

  const ProgramRun result = run({"--velto-signout"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("shared sign-in: sign-out failed (busy)\n"), std::string::npos) << result.err;
  // The time includes the program's start, so it can serve as a lower bound but not as an upper
  // one.
  EXPECT_GE(result.took, 3s) << "gave up before the lock time-out";
  // The record, the marker and the request log together show that a sign-out does none of its work
  // before it holds the lock.
  EXPECT_NE(stored_text(), std::nullopt);
  EXPECT_FALSE(marker_exists());
  EXPECT_TRUE(standin_.requests().empty());
  // The holder works inside this test's folder, so it is waited for before the folder object is
  // destroyed.
  auto held = holder->wait();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->status.code, 0);
}

TEST_F(SigninFlagsTest, SignoutRefusesAnotherUsersFolderAndSaysWhy) {
  // Giving a file to another user needs root, so without it the situation cannot be set up.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's folder";
  const struct passwd* nobody = ::getpwnam("nobody");
  const uid_t other = nobody ? nobody->pw_uid : 65534;
  store_record();
  // Planted where the name is known in advance, with a lock that would never go stale.
  ASSERT_TRUE(platform::create_directories(context_.dir));
  ASSERT_TRUE(platform::write_file(context_.dir / "device.lock", "1\n"));
  // The time lies 3600 seconds ahead, so the lock's age stays negative for the whole test and an
  // age check cannot find it old.
  ASSERT_TRUE(platform::set_modified_time(context_.dir / "device.lock",
                                          platform::wall_clock_ns() + 3'600'000'000'000));
  ASSERT_EQ(::chown((context_.dir / "device.lock").c_str(), other, static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(::chown(context_.dir.c_str(), other, static_cast<gid_t>(-1)), 0);

  const ProgramRun result = run({"--velto-signout"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.out, "");
  // The whole of standard error is compared: the reason comes first, then the same "busy" line
  // that a held lock gives.
  EXPECT_EQ(result.err, "[velto-signin] sign-in folder refused: " + context_.dir.string() +
                            ": Operation not permitted (os error 1)\n"
                            "shared sign-in: sign-out failed (busy)\n");
  EXPECT_NE(stored_text(), std::nullopt);
  EXPECT_FALSE(marker_exists());
  EXPECT_TRUE(standin_.requests().empty());
}

struct NoVaultCase {
  const char* label;
  std::map<std::string, std::optional<std::string>> env;
};

void PrintTo(const NoVaultCase& c, std::ostream* os) {
  *os << c.label;
}

class NoSecretServiceTest : public SigninFlagsTest, public testing::WithParamInterface<NoVaultCase> {};

// The record is stored over the test's own bus and just the child's environment is changed. An
// unreachable vault reads as signed out with exit code 0, but a sign-out must fail, since it
// cannot know whether a record is left.
TEST_P(NoSecretServiceTest, StateIsSignedOutAndSignoutIsNoVault) {
  store_record();
  const ProgramRun state = run({"--velto-signin-state"}, GetParam().env);
  EXPECT_EQ(state.exit_code, 0) << state.err;
  EXPECT_EQ(state.out, kSignedOut);

  const ProgramRun signout = run({"--velto-signout"}, GetParam().env);
  EXPECT_EQ(signout.exit_code, 2);
  EXPECT_EQ(signout.out, "");
  EXPECT_NE(signout.err.find("shared sign-in: sign-out failed (no-vault)\n"), std::string::npos)
      << signout.err;
  // The record in the real vault, which the program could not reach, is untouched.
  EXPECT_NE(stored_text(), std::nullopt);
  EXPECT_FALSE(marker_exists());
  EXPECT_TRUE(standin_.requests().empty());
}

// The first case names a bus that is not there. The second also takes away what the bus library
// could fall back on to find one, the display and the runtime directory.
const NoVaultCase kNoVaultCases[] = {
    {"dead_bus_socket", {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velto-bus"}}},
    {"no_bus_at_all",
     {{"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
      {"DISPLAY", std::nullopt},
      {"XDG_RUNTIME_DIR", "/nonexistent"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, NoSecretServiceTest, testing::ValuesIn(kNoVaultCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Calls run_program directly because run leaves the output captured. Nothing printed can be
// checked here, so the marker is the proof that the sign-out did its work.
TEST_F(SigninFlagsTest, MissingOutputStreamsKeepTheExitCode) {
  const auto state =
      signin_test::run_program(SIGNIN_CLI_PROGRAM, {"--velto-signin-state"},
                               {{"VELTO_SIGNIN_DIR", context_.dir.string()}}, platform::Stdio::Close);
  EXPECT_EQ(state.exit_code, 0);
  const auto busy_free =
      signin_test::run_program(SIGNIN_CLI_PROGRAM, {"--velto-signout"},
                               {{"VELTO_SIGNIN_DIR", context_.dir.string()}}, platform::Stdio::Close);
  EXPECT_EQ(busy_free.exit_code, 0);
  EXPECT_TRUE(marker_exists());
}

}  // namespace
