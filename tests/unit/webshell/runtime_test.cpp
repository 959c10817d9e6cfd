// The async runtime: tasks on the worker pool, blocking work on the growing pool, and the
// ends that must not take the process down.

#include "webshell/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Counts arrivals and lets everyone go once `expected` have come, or after a time-out, so a
// pool that is too small fails the test instead of hanging it.
class Gate {
 public:
  explicit Gate(int expected) : expected_(expected) {}

  // True when everyone arrived in time.
  bool arrive_and_wait() {
    std::unique_lock lock(mutex_);
    if (++arrived_ == expected_) opened_.notify_all();
    return opened_.wait_for(lock, 10s, [&] { return arrived_ >= expected_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  int arrived_ = 0;
  const int expected_;
};

TEST(RuntimeTest, TasksRunSideBySideOnTheWorkers) {
  webshell::Runtime runtime(4);
  Gate gate(4);
  std::atomic<int> met{0};
  std::atomic<int> done{0};
  for (int i = 0; i < 4; ++i) {
    runtime.spawn([&] {
      if (gate.arrive_and_wait()) ++met;
      ++done;
    });
  }
  while (done < 4) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(met, 4);
}

TEST(RuntimeTest, ThrowingTaskLeavesTheWorkerServing) {
  webshell::Runtime runtime(1);
  runtime.spawn([] { throw std::runtime_error("task failed"); });
  std::promise<int> after;
  runtime.spawn([&] { after.set_value(7); });
  auto future = after.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(future.get(), 7);
}

TEST(RuntimeTest, BlockingWorkGivesItsValueOrEndsWithoutAResult) {
  webshell::Runtime runtime(1);
  auto value = runtime.spawn_blocking([] { return 42; }).get();
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, 42);

  auto thrown = runtime.spawn_blocking([]() -> int { throw std::runtime_error("no"); }).get();
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error(), webshell::kTaskEndedWithoutResult);

  auto nothing = runtime.spawn_blocking([] {}).get();
  EXPECT_TRUE(nothing);
}

TEST(RuntimeTest, BlockingPoolGrowsBeyondTheWorkers) {
  // Twelve jobs that each wait for all the others: only a pool that grows lets them meet.
  webshell::Runtime runtime(1);
  Gate gate(12);
  std::vector<std::future<platform::Result<bool>>> jobs;
  for (int i = 0; i < 12; ++i) jobs.push_back(runtime.spawn_blocking([&] { return gate.arrive_and_wait(); }));
  for (auto& job : jobs) {
    auto met = job.get();
    ASSERT_TRUE(met);
    EXPECT_TRUE(*met);
  }
}

TEST(RuntimeTest, BlockingJobIsNeverQueuedBehindARunningOne) {
  // One thread left idle by earlier work, then two jobs back to back that each wait for the
  // other: they can only meet when the second one gets a thread of its own.
  webshell::Runtime runtime(1);
  ASSERT_TRUE(runtime.spawn_blocking([] {}).get());
  while (runtime.idle_blocking_threads() != 1) std::this_thread::yield();

  Gate gate(2);
  auto first = runtime.spawn_blocking([&] { return gate.arrive_and_wait(); });
  auto second = runtime.spawn_blocking([&] { return gate.arrive_and_wait(); });
  for (auto* job : {&first, &second}) {
    auto met = job->get();
    ASSERT_TRUE(met);
    EXPECT_TRUE(*met);
  }
}

TEST(RuntimeTest, TaskHoldingTheLastReferenceEndsTheRuntimeQuietly) {
  // An owner dropped by its own task, as an application handle held by a command's task: the
  // runtime then ends on one of its own workers.
  struct Notifier {
    ~Notifier() { destroyed->set_value(); }
    std::promise<void>* destroyed;
  };
  // Members end in reverse order: the notifier speaks once the runtime is gone.
  struct Owner {
    explicit Owner(std::promise<void>* destroyed) : notifier{destroyed} {}
    Notifier notifier;
    webshell::Runtime runtime{2};
  };
  std::promise<void> destroyed;
  auto destroyed_future = destroyed.get_future();
  std::promise<void> go;
  auto owner = std::make_shared<Owner>(&destroyed);
  owner->runtime.spawn([held = owner, go_future = go.get_future().share()]() mutable {
    go_future.wait();
    held.reset();
  });
  owner.reset();
  go.set_value();
  EXPECT_EQ(destroyed_future.wait_for(10s), std::future_status::ready);
}

}  // namespace
