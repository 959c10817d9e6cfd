/*
 * Checks where the shared sign-in folder lies, how its name is derived from HOME, and the
 * millisecond clock. The name ends in eight hex digits of a hash, and the base folder comes from
 * the first usable environment variable. The folder tests change the environment of the whole
 * process through ScopedEnv, which restores it when a test ends, so they must not run beside
 * threads that use the environment.
 */
#include "signin_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/environment.h"

namespace shared_signin {
namespace {

// Sets or clears variables for one test and puts the old values back.
class ScopedEnv {
 public:
  // name_ is declared before old_ and is therefore set first; the old value is looked up through
  // name_ because the parameter has been moved from by then. It has to be saved before apply()
  // overwrites it.
  ScopedEnv(std::string name, std::optional<std::string> value)
      : name_(std::move(name)), old_(platform::get_env(name_)) {
    apply(value);
  }
  ~ScopedEnv() { apply(old_); }
  // A copy would put the old value back a second time, and too early if it died before the
  // original.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // No value removes the variable, while an empty string sets it to empty. The folder tests need
  // both.
  void apply(const std::optional<std::string>& value) {
    if (value) {
      platform::set_env(name_, *value);
    } else {
      platform::unset_env(name_);
    }
  }
  std::string name_;
  std::optional<std::string> old_;
};

struct NameCase {
  const char* label;
  std::optional<std::string> home;
  const char* name;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.label;
}

class RecordDirNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(RecordDirNameTest, HashesHomeLikeTheOtherPrograms) {
  EXPECT_EQ(record_dir_name(GetParam().home), GetParam().name);
}

// Unset, empty and invalid UTF-8 share a name because each hashes no bytes. The hash then stays at
// its starting value 0xcbf29ce484222325, whose low 32 bits are 84222325.
const NameCase kNameCases[] = {
    {"unset", std::nullopt, "velto-signin-84222325"},
    {"empty", std::string(), "velto-signin-84222325"},
    {"one_letter", std::string("a"), "velto-signin-8601ec8c"},
    {"home_user", std::string("/home/user"), "velto-signin-09ba673d"},
    // Not valid UTF-8: read as no bytes at all.
    {"not_utf8", std::string("/home/\xff"), "velto-signin-84222325"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RecordDirNameTest, testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(RecordDirNameTest, MatchesLow32BitsOf64BitFnv1a) {
  // An independent computation over a longer, non-ASCII text.
  const std::string home = "/home/\xc3\xa9l\xc3\xa8ve";
  std::uint64_t hash = 0xcbf29ce484222325ull;
  // The cast matters where char is signed: 0xc3 would otherwise widen to a negative number and
  // flip the upper bits of the hash. The product wraps modulo 2^64, as the algorithm requires.
  for (const char c : home) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  char expected[32];
  // %08x keeps leading zeros, as in 09ba673d; the name has eight digits for each home.
  std::snprintf(expected, sizeof expected, "velto-signin-%08x", static_cast<unsigned>(hash & 0xffffffffu));
  EXPECT_EQ(record_dir_name(home), expected);
}

struct DirCase {
  const char* label;
  std::optional<std::string> signin_dir;
  std::optional<std::string> runtime_dir;
  std::optional<std::string> tmpdir;
  const char* expected;
};

void PrintTo(const DirCase& c, std::ostream* os) {
  *os << c.label;
}

class RecordDirTest : public testing::TestWithParam<DirCase> {};

TEST_P(RecordDirTest, ChoosesTheBaseFolder) {
  const auto& param = GetParam();
  // HOME is fixed so that the expected names can end in 09ba673d, the hash of /home/user from the
  // table above. The guards need names of their own: an unnamed one would restore its variable at
  // the end of its line, before record_dir() runs.
  ScopedEnv home("HOME", std::string("/home/user"));
  ScopedEnv signin("VELTO_SIGNIN_DIR", param.signin_dir);
  ScopedEnv runtime("XDG_RUNTIME_DIR", param.runtime_dir);
  ScopedEnv tmp("TMPDIR", param.tmpdir);
  EXPECT_EQ(record_dir().string(), param.expected);
}

// VELTO_SIGNIN_DIR wins and is used as it stands, with no hashed name added. After it come
// XDG_RUNTIME_DIR and then the temporary folder, both with the name appended. An empty variable
// counts as unset and falls through to the next.
const DirCase kDirCases[] = {
    {"signin_dir_itself", "/srv/shared", "/run/user/1000", std::nullopt, "/srv/shared"},
    {"signin_dir_empty_ignored", "", "/run/user/1000", std::nullopt, "/run/user/1000/velto-signin-09ba673d"},
    {"runtime_dir", std::nullopt, "/run/user/1000", "/var/tmp", "/run/user/1000/velto-signin-09ba673d"},
    {"runtime_dir_empty_ignored", std::nullopt, "", "/var/tmp", "/var/tmp/velto-signin-09ba673d"},
    {"temp_folder_default", std::nullopt, std::nullopt, std::nullopt, "/tmp/velto-signin-09ba673d"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RecordDirTest, testing::ValuesIn(kDirCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(NowMsTest, FollowsTheWallClock) {
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const auto now = now_ms();
  const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

}  // namespace
}  // namespace shared_signin
