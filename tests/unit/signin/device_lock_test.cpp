/*
 * Exercises a lock made of one file, device.lock, in a folder shared by programs: whoever creates
 * it holds the lock, and the guard removes it on release. The tests first probe the staleness rule
 * alone with made-up times, then call lock_device on a private folder where planted, backdated
 * files stand in for other holders. The last ones run contending threads and child processes
 * against one folder and count overlaps. Expected results are a held guard, Busy once the time-out
 * has passed, or Io when the folder cannot be made.
 */
#include "device_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"

namespace shared_signin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The 64-bit type carries the arithmetic: 1'700'000'000 seconds becomes 1.7e18 ns, still below the
// int64 limit of about 9.2e18.
constexpr std::int64_t kSecondNs = 1'000'000'000;

struct StaleCase {
  const char* label;
  // Negative for a file written in the future.
  std::int64_t age_ns;  // now minus the file's last-write time
  bool stale;
};

void PrintTo(const StaleCase& c, std::ostream* os) {
  *os << c.label;
}

class LockIsStaleTest : public testing::TestWithParam<StaleCase> {};

// The current time is a fixed number, so the limit can be probed to the nanosecond: an age of
// exactly 20 s is still fresh, and 1 ns more is stale.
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

// The labels become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LockIsStaleTest, testing::ValuesIn(kStaleCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The distance between these two times is 2^64 - 1, which does not fit in an int64, so a plain
// signed subtraction would be undefined behaviour.
TEST(LockIsStaleTest, ExtremeTimesDoNotOverflow) {
  EXPECT_TRUE(lock_is_stale(INT64_MIN, INT64_MAX));
  EXPECT_FALSE(lock_is_stale(INT64_MAX, INT64_MIN));
}

class DeviceLockTest : public testing::Test {
 protected:
  // The process id and test name keep parallel runs apart. The folder is only cleared, not
  // created, so a test that needs it beforehand must make it.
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
    // Backdating comes last because creating and writing the file sets its time to now.
    backdate(age_ns);
  }
  void backdate(std::int64_t age_ns) {
    ASSERT_TRUE(platform::set_modified_time(lock_path(), platform::wall_clock_ns() - age_ns));
  }
  // The placeholder lets a comparison fail with readable text when there is no file to read.
  [[nodiscard]] std::string lock_text() const {
    const auto text = platform::read_file(lock_path());
    return text ? *text : "<missing>";
  }

  std::filesystem::path dir_;
};

const std::string kOwnPid = std::to_string(::getpid()) + "\n";

TEST_F(DeviceLockTest, TakesTheLockCreatingTheFolderAndReleasesIt) {
  {
    // The inner scope ends the guard's life, so the checks after it see what its destructor did:
    // the file is gone and the folder stays.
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
  // The source of a move must give up ownership, or two guards would both remove the file.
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

// At 10 s old the file is still under the 20 s limit after the 300 ms wait, so it cannot turn
// stale during the test.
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
  // Must follow the creation of "inner", since adding an entry renews the folder's own write time.
  backdate(60 * kSecondNs);
  const auto start = Clock::now();
  auto lock = lock_device(dir_, 200ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Busy);
  EXPECT_GE(Clock::now() - start, 200ms);
}

// Making a folder below a regular file fails for every user, root included, which a test built on
// permissions could not promise.
TEST_F(DeviceLockTest, FolderThatCannotBeMadeIsIo) {
  ASSERT_TRUE(platform::create_directories(dir_));
  ASSERT_TRUE(platform::write_file(dir_ / "plain-file", "x"));
  auto lock = lock_device(dir_ / "plain-file" / "sub", 3s);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::Io);
  EXPECT_NE(lock.error().message.find("Not a directory"), std::string::npos) << lock.error().message;
}

// Both holders live in this process and write the same pid, so the file's text cannot tell them
// apart; the late release has to recognise its own file some other way.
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
  // A file of age 0 stays fresh for the whole 3 s wait, so only the removal after 200 ms can free
  // the lock.
  plant_lock(0);
  std::thread holder([this] {
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(platform::remove_file(lock_path()));
  });
  auto lock = lock_device(dir_, 3s);
  // Joined before the assertion, because ASSERT_TRUE may return from the test and destroying a
  // joinable thread ends the process.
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
        // fetch_add gives the count before the addition, so anything but 0 means another thread is
        // inside. The count drops again before the guard is destroyed at the end of the round; the
        // other way round, the next holder could be counted as an overlap.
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

// A failed wait and a child that ended without an exit code both give -1, which cannot pass for
// success.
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
  // All children are started before the first wait, so that their rounds overlap. With 8 processes
  // of 60 rounds the counter must read exactly "480".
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
    // Clears the previous round's "go" file too, which would otherwise let the new contenders
    // start before the rest are ready.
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

}  // namespace
}  // namespace shared_signin
