#pragma once

// The async runtime: a fixed pool of workers for tasks, and a separate pool that grows for
// blocking work. A task that needs blocking work hands it over and waits on the future.
//
//   runtime.spawn([request = std::move(request)]() mutable { ... });
//   auto listing = runtime.spawn_blocking([] { return list_programs(); }).get();
//   if (!listing) ... // the blocking work threw: it ended without a result

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/result.h"

namespace webshell {

// The error of blocking work that ended without a result.
inline constexpr std::string_view kTaskEndedWithoutResult = "task ended without a result";

class Runtime {
 public:
  // workers == 0 takes the number of hardware threads.
  explicit Runtime(std::size_t workers = 0);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Starts a task on the worker pool. Nothing waits for it; an exception ends it quietly.
  void spawn(std::function<void()> task);

  // Runs blocking work on the blocking pool; the future gives its value, or
  // kTaskEndedWithoutResult when it threw.
  template <class F, class R = std::invoke_result_t<F&>>
  [[nodiscard]] std::future<platform::Result<R>> spawn_blocking(F work) {
    auto promise = std::make_shared<std::promise<platform::Result<R>>>();
    auto future = promise->get_future();
    enqueue_blocking([promise, work = std::move(work)]() mutable {
      try {
        if constexpr (std::is_void_v<R>) {
          work();
          promise->set_value({});
        } else {
          promise->set_value(work());
        }
      } catch (...) {
        promise->set_value(platform::unexpected(std::string(kTaskEndedWithoutResult)));
      }
    });
    return future;
  }

  [[nodiscard]] std::size_t worker_count() const { return workers_.size(); }

  // Blocking threads that are waiting for work right now.
  [[nodiscard]] std::size_t idle_blocking_threads();

 private:
  struct Queue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
  };

  void enqueue_blocking(std::function<void()> job);
  static void run_worker(const std::shared_ptr<Queue>& queue);
  void run_blocking_thread();

  // Shared with the workers: the last owner of the runtime may be one of its own tasks, whose
  // worker then outlives the runtime and still reads the queue on its way out.
  std::shared_ptr<Queue> tasks_ = std::make_shared<Queue>();
  std::vector<std::thread> workers_;

  Queue blocking_;
  std::size_t blocking_idle_ = 0;
  std::size_t blocking_live_ = 0;
  std::condition_variable blocking_drained_;
};

}  // namespace webshell
