#pragma once

// The event-loop thread and the hand-over of work to it. Work handed over from other threads
// runs in the order it was handed over; call_on_loop on the event-loop thread runs the work at
// once, so a window operation made from a signal handler cannot deadlock.

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "platform/result.h"

namespace webshell::gtk {

// The error of work handed over while no event loop runs (not yet, or no more).
inline constexpr const char* kLoopEnded = "the event loop is not running";

// Marks the calling thread as the event-loop thread, and whether its loop takes work.
void set_loop_thread(bool running);
// Stops taking work and runs what was handed over and not yet run, on the calling (event-loop)
// thread, so that no caller waits for ever on work the ended loop would never run.
void finish_loop_work();
[[nodiscard]] bool on_loop_thread();
[[nodiscard]] bool loop_running();

// Queues the job for the event-loop thread without waiting; false (job dropped) when no loop
// takes work.
bool post_to_loop(std::function<void()> job);

// Runs the work on the event-loop thread and waits for its result. R is a platform::Result.
template <class R>
R call_on_loop(std::function<R()> work) {
  if (on_loop_thread()) return work();
  if (!loop_running()) return platform::unexpected(std::string(kLoopEnded));
  std::promise<R> promise;
  auto future = promise.get_future();
  // The job owns the promise: a job dropped unrun breaks it, and the wait below ends.
  bool queued =
      post_to_loop([promise = std::make_shared<std::promise<R>>(std::move(promise)), work = std::move(work)] {
        try {
          promise->set_value(work());
        } catch (...) {
          promise->set_exception(std::current_exception());
        }
      });
  if (!queued) return platform::unexpected(std::string(kLoopEnded));
  try {
    return future.get();
  } catch (const std::future_error&) {
    return platform::unexpected(std::string(kLoopEnded));
  } catch (const std::exception& error) {
    return platform::unexpected(std::string(error.what()));
  }
}

}  // namespace webshell::gtk
