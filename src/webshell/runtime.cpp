#include "webshell/runtime.h"

#include <algorithm>
#include <chrono>

namespace webshell {
namespace {

// Blocking threads beyond this many wait for a free one.
constexpr std::size_t kMaxBlockingThreads = 512;
// An idle blocking thread ends after this long.
constexpr auto kBlockingKeepAlive = std::chrono::seconds(10);

}  // namespace

Runtime::Runtime(std::size_t workers) {
  if (workers == 0) workers = std::max(2u, std::thread::hardware_concurrency());
  workers_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([queue = tasks_] { run_worker(queue); });
}

Runtime::~Runtime() {
  for (Queue* queue : {tasks_.get(), &blocking_}) {
    std::lock_guard lock(queue->mutex);
    queue->stopping = true;
    queue->ready.notify_all();
  }
  // A worker cannot join itself: when a task drops the last reference, its worker finishes that
  // task and ends on its own.
  for (auto& worker : workers_) {
    if (worker.get_id() == std::this_thread::get_id())
      worker.detach();
    else
      worker.join();
  }
  // Blocking threads are detached; wait until the last one has left.
  std::unique_lock lock(blocking_.mutex);
  blocking_drained_.wait(lock, [&] { return blocking_live_ == 0; });
}

void Runtime::spawn(std::function<void()> task) {
  std::lock_guard lock(tasks_->mutex);
  tasks_->jobs.push_back(std::move(task));
  tasks_->ready.notify_one();
}

void Runtime::run_worker(const std::shared_ptr<Queue>& shared) {
  Queue& queue = *shared;
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(queue.mutex);
      queue.ready.wait(lock, [&] { return queue.stopping || !queue.jobs.empty(); });
      if (queue.jobs.empty()) return;
      job = std::move(queue.jobs.front());
      queue.jobs.pop_front();
    }
    try {
      job();
    } catch (...) {
      // A task that throws ends without a result; the worker goes on.
    }
  }
}

void Runtime::enqueue_blocking(std::function<void()> job) {
  std::lock_guard lock(blocking_.mutex);
  blocking_.jobs.push_back(std::move(job));
  // An idle thread counts as idle until it wakes and takes the mutex, so jobs queued back to
  // back can outnumber the idle threads that will take them: each job beyond those gets a thread
  // of its own, and none waits behind an unrelated one.
  if (blocking_.jobs.size() > blocking_idle_ && blocking_live_ < kMaxBlockingThreads) {
    ++blocking_live_;
    std::thread([this] { run_blocking_thread(); }).detach();
  } else {
    blocking_.ready.notify_one();
  }
}

std::size_t Runtime::idle_blocking_threads() {
  std::lock_guard lock(blocking_.mutex);
  return blocking_idle_;
}

void Runtime::run_blocking_thread() {
  std::unique_lock lock(blocking_.mutex);
  for (;;) {
    if (!blocking_.jobs.empty()) {
      auto job = std::move(blocking_.jobs.front());
      blocking_.jobs.pop_front();
      lock.unlock();
      job();  // wrapped by spawn_blocking, never throws
      lock.lock();
      continue;
    }
    if (blocking_.stopping) break;
    ++blocking_idle_;
    bool woken = blocking_.ready.wait_for(lock, kBlockingKeepAlive,
                                          [&] { return blocking_.stopping || !blocking_.jobs.empty(); });
    --blocking_idle_;
    if (!woken) break;
  }
  --blocking_live_;
  blocking_drained_.notify_all();
}

}  // namespace webshell
