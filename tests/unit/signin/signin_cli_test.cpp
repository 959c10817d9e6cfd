/*
 * Tests the two command-line flags of the shared sign-in in two stages: finding a flag among the
 * arguments, then answering it with a stream, a line and an exit code. The answering tests point
 * the environment at a private folder and a dead session bus, so no real vault is reached. They
 * check the files left behind as well as the answer, since a failed sign-out must leave neither a
 * marker nor its own lock.
 */
#include "signin/signin_cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/files.h"
#include "unit_support.h"

namespace signin {
namespace {

using test_support::kPanelHost;

struct FlagCase {
  const char* label;
  std::vector<std::string> args;
  std::optional<SigninFlag> flag;
};

void PrintTo(const FlagCase& c, std::ostream* os) {
  *os << c.label;
}

class FindSigninFlagTest : public testing::TestWithParam<FlagCase> {};

TEST_P(FindSigninFlagTest, MatchesWholeArgumentsAnywhere) {
  EXPECT_EQ(find_signin_flag(GetParam().args), GetParam().flag);
}

// Matching is exact and case-sensitive, and the first argument is not skipped as a program name.
// When both flags are present State wins in either order, so a call that asks for both does not
// sign out.
const FlagCase kFlagCases[] = {
    {"none", {"brellix"}, std::nullopt},
    {"no_arguments_at_all", {}, std::nullopt},
    {"state", {"brellix", "--velto-signin-state"}, SigninFlag::State},
    {"signout", {"brellix", "--velto-signout"}, SigninFlag::Signout},
    {"signout_after_address",
     {"brellix", "https://" + kPanelHost + "/", "--velto-signout"},
     SigninFlag::Signout},
    {"both_state_first", {"brellix", "--velto-signin-state", "--velto-signout"}, SigninFlag::State},
    {"both_signout_first", {"brellix", "--velto-signout", "--velto-signin-state"}, SigninFlag::State},
    {"as_program_name", {"--velto-signout"}, SigninFlag::Signout},
    {"upper_case", {"brellix", "--VELTO-SIGNOUT"}, std::nullopt},
    {"with_value", {"brellix", "--velto-signout=1"}, std::nullopt},
    {"one_hyphen_fewer", {"brellix", "-velto-signin-state"}, std::nullopt},
    {"trailing_space", {"brellix", "--velto-signout "}, std::nullopt},
    {"prefix_only", {"brellix", "--velto-signin"}, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, FindSigninFlagTest, testing::ValuesIn(kFlagCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Points the shared sign-in at a fresh folder and at a session bus that does not exist.
class NoVaultTest : public testing::Test {
 protected:
  // The old values are saved before they are replaced, so that TearDown can put them back. The bus
  // address names a socket inside the folder just removed, so connecting to it fails.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("signin-cli-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    saved_dir_ = platform::get_env("VELTO_SIGNIN_DIR");
    saved_bus_ = platform::get_env("DBUS_SESSION_BUS_ADDRESS");
    platform::set_env("VELTO_SIGNIN_DIR", dir_.string());
    platform::set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir_ / "no-bus").string());
  }
  void TearDown() override {
    restore("VELTO_SIGNIN_DIR", saved_dir_);
    restore("DBUS_SESSION_BUS_ADDRESS", saved_bus_);
    std::filesystem::remove_all(dir_);
  }
  static void restore(const std::string& name, const std::optional<std::string>& value) {
    // An absent variable is removed again instead of being set to empty, since the two are
    // different states to a reader.
    if (value) {
      platform::set_env(name, *value);
    } else {
      platform::unset_env(name);
    }
  }

  std::filesystem::path dir_;
  std::optional<std::string> saved_dir_;
  std::optional<std::string> saved_bus_;
};

// An unreachable vault counts as signed out here, not as an error: the line goes to standard
// output with exit code 0.
TEST_F(NoVaultTest, StateReadsSignedOut) {
  const SigninCliOutcome outcome = answer_signin_flag(SigninFlag::State);
  EXPECT_EQ(outcome.stream, SigninCliOutcome::Stream::Out);
  EXPECT_EQ(outcome.line, "shared sign-in: signed out\n");
  EXPECT_EQ(outcome.exit_code, 0);
  // Reading the state takes no lock.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "device.lock"));
}

TEST_F(NoVaultTest, SignoutFailsWithNoVaultAndLeavesNoMarker) {
  const SigninCliOutcome outcome = answer_signin_flag(SigninFlag::Signout);
  EXPECT_EQ(outcome.stream, SigninCliOutcome::Stream::Err);
  EXPECT_EQ(outcome.line, "shared sign-in: sign-out failed (no-vault)\n");
  EXPECT_EQ(outcome.exit_code, 2);
  // A marker would announce a sign-out that did not happen.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "signed-out-at"));
  // The lock was taken and given back.
  EXPECT_TRUE(std::filesystem::is_directory(dir_));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "device.lock"));
}

TEST_F(NoVaultTest, SignoutWithTheLockHeldIsBusy) {
  ASSERT_TRUE(platform::create_directories(dir_));
  // Just written, so the lock counts as fresh and is not broken.
  ASSERT_TRUE(platform::create_new_file(dir_ / "device.lock", "1\n"));
  const SigninCliOutcome outcome = answer_signin_flag(SigninFlag::Signout);
  EXPECT_EQ(outcome.stream, SigninCliOutcome::Stream::Err);
  EXPECT_EQ(outcome.line, "shared sign-in: sign-out failed (busy)\n");
  EXPECT_EQ(outcome.exit_code, 2);
  // Another program's lock stays.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "device.lock"));
  EXPECT_EQ(outcome.diagnostic, "");
}

TEST_F(NoVaultTest, SignoutIntoARefusedFolderSaysWhy) {
  // A link planted where the folder belongs, pointing at a folder of someone else's choosing.
  const std::filesystem::path elsewhere = dir_.string() + "-elsewhere";
  std::filesystem::create_directories(elsewhere);
  std::filesystem::create_directory_symlink(elsewhere, dir_);
  const SigninCliOutcome outcome = answer_signin_flag(SigninFlag::Signout);
  // Removes the link alone; its target stays and can still be inspected.
  std::filesystem::remove(dir_);
  // Must be read before the folder is deleted on the next line.
  const bool planted_into = !std::filesystem::is_empty(elsewhere);
  std::filesystem::remove_all(elsewhere);

  EXPECT_EQ(outcome.stream, SigninCliOutcome::Stream::Err);
  EXPECT_EQ(outcome.line, "shared sign-in: sign-out failed (busy)\n");
  EXPECT_EQ(outcome.exit_code, 2);
  // The answer line says busy, just as for a held lock, so only the diagnostic tells the two
  // causes apart.
  EXPECT_EQ(outcome.diagnostic,
            "[velto-signin] sign-in folder refused: " + dir_.string() + ": Not a directory (os error 20)\n");
  EXPECT_FALSE(planted_into) << "the lock or the marker went into the linked folder";
}

}  // namespace
}  // namespace signin
