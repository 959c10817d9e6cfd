#include "device_lock.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/sign_out.h"
#include "platform/files.h"
#include "platform/process.h"
#include "signout_marker.h"

namespace shared_signin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kSecondNs = 1'000'000'000;

struct StaleCase {
  const char* label;
  std::int64_t age_ns;  // now minus the file's last-write time
  bool stale;
};

void PrintTo(const StaleCase& c, std::ostream* os) {
  *os << c.label;
}

class LockIsStaleTest : public testing::TestWithParam<StaleCase> {};

TEST_P(LockIsStaleTest, OnlyOlderThanTwentySeconds) {
  const std::int64_t now = 1'700'000'000 * kSecondNs;
  EXPECT_EQ(lock_is_stale(now - GetParam().age_ns, now), GetParam().stale);
}

const StaleCase kStaleCases[] = {
    {"just_written", 0, false},
    {"nineteen_seconds", 19 * kSecondNs, false},
    {"exactly_twenty_seconds", 20 * kSecondNs, false},
    {"twenty_seconds_and_100ns", 20 * kSecondNs + 100, true},
    {"twenty_seconds_and_1ns", 20 * kSecondNs + 1, true},
    {"an_hour", 3600 * kSecondNs, true},
    {"in_the_future", -kSecondNs, false},
    {"far_in_the_future", -3600 * kSecondNs, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, LockIsStaleTest, testing::ValuesIn(kStaleCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(LockIsStaleTest, ExtremeTimesDoNotOverflow) {
  EXPECT_TRUE(lock_is_stale(INT64_MIN, INT64_MAX));
  EXPECT_FALSE(lock_is_stale(INT64_MAX, INT64_MIN));
}

class DeviceLockTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("signin-lock-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  [[nodiscard]] std::filesystem::path lock_path() const { return dir_ / "device.lock"; }

  // A lock file of another program, last written age_ns ago.
  void plant_lock(std::int64_t age_ns, const std::string& pid = "999999\n") {
    ASSERT_TRUE(platform::create_directories(dir_));
    ASSERT_TRUE(platform::create_new_file(lock_path(), pid));
    backdate(age_ns);
  }
  void backdate(std::int64_t age_ns) {
    ASSERT_TRUE(platform::set_modified_time(lock_path(), platform::wall_clock_ns() - age_ns));
  }
  [[nodiscard]] std::string lock_text() const {
    const auto text = platform::read_file(lock_path());
    return text ? *text : "<missing>";
  }

  std::filesystem::path dir_;
};

const std::string kOwnPid = std::to_string(::getpid()) + "\n";

TEST_F(DeviceLockTest, TakesTheLockCreatingTheFolderAndReleasesIt) {
  {
    auto lock = lock_device(dir_ / "a" / "b", 0ms);
    ASSERT_TRUE(lock);
    EXPECT_TRUE(lock->held());
    EXPECT_EQ(lock->path(), dir_ / "a" / "b" / "device.lock");
    EXPECT_EQ(platform::read_file(lock->path()).value(), kOwnPid);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "a" / "b" / "device.lock"));
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "a" / "b"));
}

TEST_F(DeviceLockTest, ReleaseRunsOnceAndAMovedGuardReleasesOnce) {
  auto lock = lock_device(dir_, 0ms);
  ASSERT_TRUE(lock);
  DeviceLock moved = std::move(*lock);
  EXPECT_FALSE(lock->held());
  EXPECT_TRUE(moved.held());
  release_device_lock(moved);
  EXPECT_FALSE(moved.held());
  EXPECT_FALSE(std::filesystem::exists(lock_path()));
  // A second holder's file survives the first guard's late release.
  auto second = lock_device(dir_, 0ms);
  ASSERT_TRUE(second);
  release_device_lock(moved);
  EXPECT_TRUE(std::filesystem::exists(lock_path()));
}

TEST_F(DeviceLockTest, StaleFileIsBrokenAtOnceAndHoldsTheNewPid) {
  plant_lock(21 * kSecondNs);
  // A zero time-out makes a single try; breaking a stale file does not count as one.
  auto lock = lock_device(dir_, 0ms);
  ASSERT_TRUE(lock) << "the stale file was waited for";
  EXPECT_EQ(lock_text(), kOwnPid);
}

TEST_F(DeviceLockTest, FreshFileIsBusyAfterTheTimeOut) {
  plant_lock(10 * kSecondNs);
  const auto start = Clock::now();
  auto lock = lock_device(dir_, 300ms);
  const auto waited = Clock::now() - start;
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Busy);
  EXPECT_GE(waited, 300ms);
  EXPECT_EQ(lock_text(), "999999\n");
}

TEST_F(DeviceLockTest, FutureFileIsNeverStale) {
  plant_lock(-3600 * kSecondNs);
  auto lock = lock_device(dir_, 100ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Busy);
  EXPECT_TRUE(std::filesystem::exists(lock_path()));
}

TEST_F(DeviceLockTest, UndeletableStaleFileEndsInBusy) {
  // A folder cannot be unlinked like a file: a stale lock that will not go away.
  ASSERT_TRUE(platform::create_directories(lock_path() / "inner"));
  backdate(60 * kSecondNs);
  const auto start = Clock::now();
  auto lock = lock_device(dir_, 200ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Busy);
  EXPECT_GE(Clock::now() - start, 200ms);
}

TEST_F(DeviceLockTest, FolderThatCannotBeMadeIsIo) {
  ASSERT_TRUE(platform::create_directories(dir_));
  ASSERT_TRUE(platform::write_file(dir_ / "plain-file", "x"));
  auto lock = lock_device(dir_ / "plain-file" / "sub", 3s);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Io);
  EXPECT_NE(lock.error().message.find("Not a directory"), std::string::npos) << lock.error().message;
}

TEST_F(DeviceLockTest, BrokenHolderDoesNotDeleteTheNewHoldersFile) {
  auto first = lock_device(dir_, 0ms);
  ASSERT_TRUE(first);
  // The first holder kept the lock too long; a contender breaks it and takes it.
  backdate(30 * kSecondNs);
  auto second = lock_device(dir_, 0ms);
  ASSERT_TRUE(second);
  first->release();
  EXPECT_TRUE(std::filesystem::exists(lock_path())) << "the late release removed the new holder's lock";
  // So nobody else gets it while the second holder has it.
  EXPECT_FALSE(lock_device(dir_, 0ms));
  second->release();
  EXPECT_FALSE(std::filesystem::exists(lock_path()));
}

TEST_F(DeviceLockTest, WaiterGetsTheLockOnceTheHolderLetsGo) {
  plant_lock(0);
  std::thread holder([this] {
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(platform::remove_file(lock_path()));
  });
  auto lock = lock_device(dir_, 3s);
  holder.join();
  ASSERT_TRUE(lock) << "the waiter gave up although the lock came free";
  EXPECT_EQ(lock_text(), kOwnPid);
}

TEST_F(DeviceLockTest, ThreadsOfOneProcessNeverHoldTheLockTogether) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 100;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        auto lock = lock_device(dir_, 30s);
        if (!lock) {
          ++failures;
          return;
        }
        if (inside.fetch_add(1) != 0) ++overlaps;
        std::this_thread::yield();
        inside.fetch_sub(1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_FALSE(std::filesystem::exists(lock_path()));
}

// Starts the contender program with the arguments and gives its exit code.
platform::Child start_contender(const std::vector<std::string>& args) {
  platform::Command command;
  command.program = LOCK_CONTENDER;
  command.args = args;
  auto child = platform::Child::start(command);
  EXPECT_TRUE(child) << child.error().text();
  return std::move(*child);
}

int exit_code(platform::Child& child) {
  auto output = child.wait();
  if (!output || !output->status.code) return -1;
  return *output->status.code;
}

TEST_F(DeviceLockTest, ProcessesNeverHoldTheLockTogether) {
  constexpr int kProcesses = 8;
  constexpr int kRounds = 60;
  ASSERT_TRUE(platform::create_directories(dir_));
  std::vector<platform::Child> children;
  for (int i = 0; i < kProcesses; ++i) {
    children.push_back(start_contender({"cycle", dir_.string(), std::to_string(kRounds)}));
  }
  for (auto& child : children) EXPECT_EQ(exit_code(child), 0) << "3: two holders at once, 4: no lock";
  // A lost update would show two holders as well.
  EXPECT_EQ(platform::read_file(dir_ / "counter").value_or(""), std::to_string(kProcesses * kRounds));
  EXPECT_FALSE(std::filesystem::exists(lock_path()));
}

TEST_F(DeviceLockTest, ProcessesRacingToBreakOneStaleFileGetItOneAtATime) {
  constexpr int kProcesses = 8;
  for (int round = 0; round < 5; ++round) {
    std::filesystem::remove_all(dir_);
    plant_lock(60 * kSecondNs);
    std::vector<platform::Child> children;
    for (int i = 0; i < kProcesses; ++i) children.push_back(start_contender({"hold", dir_.string(), "30"}));
    // Let every contender reach its start line, then release them together.
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(platform::write_file(dir_ / "go", ""));
    for (auto& child : children) EXPECT_EQ(exit_code(child), 0) << "round " << round;
    EXPECT_FALSE(std::filesystem::exists(lock_path()));
  }
}

// ---- A sign-in folder in a temporary folder that every local user shares --------------------

namespace fs = std::filesystem;

// Another user to plant things as; only root can hand files to one.
std::optional<uid_t> other_user() {
  if (::geteuid() != 0) return std::nullopt;
  const struct passwd* nobody = ::getpwnam("nobody");
  return nobody ? nobody->pw_uid : 65534;
}

void give_to(const fs::path& path, uid_t user) {
  ASSERT_EQ(::lchown(path.c_str(), user, static_cast<gid_t>(-1)), 0) << path;
}

class PlantedSigninFolderTest : public DeviceLockTest {
 protected:
  void SetUp() override {
    DeviceLockTest::SetUp();
    elsewhere_ = dir_.string() + "-elsewhere";
    fs::remove_all(elsewhere_);
    fs::create_directories(elsewhere_);
    victim_ = elsewhere_ / "victim";
    std::ofstream(victim_) << "12345\n";
  }
  void TearDown() override {
    fs::remove_all(elsewhere_);
    DeviceLockTest::TearDown();
  }
  [[nodiscard]] std::string victim_text() const {
    std::ifstream in(victim_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path elsewhere_;
  fs::path victim_;
};

struct PlantedFolderCase {
  const char* label;
  bool needs_other_user;
  // Makes what stands at the folder's path; `elsewhere` is a real folder to point a link at.
  void (*plant)(const fs::path& dir, const fs::path& elsewhere, uid_t other);
  std::string error;
};

void PrintTo(const PlantedFolderCase& c, std::ostream* os) {
  *os << c.label;
}

class RefusedFolderTest : public PlantedSigninFolderTest,
                          public testing::WithParamInterface<PlantedFolderCase> {};

TEST_P(RefusedFolderTest, LockAndMarkerRefuseItAndWriteNothing) {
  const PlantedFolderCase& c = GetParam();
  const auto other = other_user();
  if (c.needs_other_user && !other) GTEST_SKIP() << "needs root to plant another user's folder";
  c.plant(dir_, elsewhere_, other.value_or(0));

  auto lock = lock_device(dir_, 3s);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Io);
  EXPECT_EQ(lock.error().message, c.error);

  net::raise_sign_out_marker(dir_);
  std::error_code error;
  EXPECT_FALSE(fs::exists(dir_ / "signed-out-at", error));
  EXPECT_FALSE(fs::exists(elsewhere_ / "signed-out-at"));
  EXPECT_EQ(victim_text(), "12345\n");
}

const PlantedFolderCase kRefusedFolders[] = {
    {"another_users_folder_with_a_future_lock", true,
     [](const fs::path& dir, const fs::path&, uid_t other) {
       fs::create_directories(dir);
       fs::permissions(dir, fs::perms::owner_all);
       std::ofstream(dir / "device.lock") << "1\n";
       ASSERT_TRUE(
           platform::set_modified_time(dir / "device.lock", platform::wall_clock_ns() + 3600 * kSecondNs));
       give_to(dir / "device.lock", other);
       give_to(dir, other);
     },
     "Operation not permitted (os error 1)"},
    {"another_users_world_writable_folder", true,
     [](const fs::path& dir, const fs::path&, uid_t other) {
       fs::create_directories(dir);
       fs::permissions(dir, fs::perms::all);
       give_to(dir, other);
     },
     "Operation not permitted (os error 1)"},
    {"link_to_a_folder_in_its_place", false,
     [](const fs::path& dir, const fs::path& elsewhere, uid_t) {
       fs::create_directory_symlink(elsewhere, dir);
     },
     "Not a directory (os error 20)"},
};

INSTANTIATE_TEST_SUITE_P(Planted, RefusedFolderTest, testing::ValuesIn(kRefusedFolders),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(PlantedSigninFolderTest, OwnFolderOpenToOthersIsClosedAndUsed) {
  fs::create_directories(dir_);
  fs::permissions(dir_, fs::perms::all);
  auto lock = lock_device(dir_, 0ms);
  ASSERT_TRUE(lock);
  struct stat info {};
  ASSERT_EQ(::stat(dir_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

struct PlantedLockCase {
  const char* label;
  bool needs_other_user;
  void (*plant)(const fs::path& lock, const fs::path& victim, uid_t other);
};

void PrintTo(const PlantedLockCase& c, std::ostream* os) {
  *os << c.label;
}

class PlantedLockTest : public PlantedSigninFolderTest,
                        public testing::WithParamInterface<PlantedLockCase> {};

TEST_P(PlantedLockTest, IsRemovedAndTheLockTakenAtOnce) {
  const PlantedLockCase& c = GetParam();
  const auto other = other_user();
  if (c.needs_other_user && !other) GTEST_SKIP() << "needs root to plant another user's file";
  fs::create_directories(dir_);
  c.plant(lock_path(), victim_, other.value_or(0));

  // A zero time-out makes a single try: nothing planted is waited for as if it were held.
  auto lock = lock_device(dir_, 0ms);
  ASSERT_TRUE(lock) << "the planted entry was taken for a held lock";
  EXPECT_EQ(lock_text(), kOwnPid);
  EXPECT_EQ(victim_text(), "12345\n");
}

const PlantedLockCase kPlantedLocks[] = {
    {"fifo", false,
     [](const fs::path& lock, const fs::path&, uid_t) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
    {"link_to_a_victim_file", false,
     [](const fs::path& lock, const fs::path& victim, uid_t) { fs::create_symlink(victim, lock); }},
    {"another_users_lock_dated_in_the_future", true,
     [](const fs::path& lock, const fs::path&, uid_t other) {
       std::ofstream(lock) << "1\n";
       ASSERT_TRUE(platform::set_modified_time(lock, platform::wall_clock_ns() + 3600 * kSecondNs));
       give_to(lock, other);
     }},
};

INSTANTIATE_TEST_SUITE_P(Planted, PlantedLockTest, testing::ValuesIn(kPlantedLocks),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(PlantedSigninFolderTest, MarkerLinkedToAVictimIsNeitherReadNorWritten) {
  fs::create_directories(dir_);
  fs::create_symlink(victim_, dir_ / "signed-out-at");
  EXPECT_EQ(signed_out_at(dir_), 0);
  net::raise_sign_out_marker(dir_);
  EXPECT_EQ(victim_text(), "12345\n");
}

TEST_F(PlantedSigninFolderTest, AnotherUsersMarkerReadsAsNone) {
  const auto other = other_user();
  if (!other) GTEST_SKIP() << "needs root to plant another user's file";
  fs::create_directories(dir_);
  std::ofstream(dir_ / "signed-out-at") << "99999999999999\n";
  give_to(dir_ / "signed-out-at", *other);
  EXPECT_EQ(signed_out_at(dir_), 0) << "another user's file was taken as the marker";
}

}  // namespace
}  // namespace shared_signin
