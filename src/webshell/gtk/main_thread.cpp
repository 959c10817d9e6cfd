#include "webshell/gtk/main_thread.h"

#include <glib.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace webshell::gtk {
namespace {

// The one event loop of the process: its thread and whether it takes work.
std::atomic<std::thread::id> loop_thread_id{};
std::atomic<bool> loop_takes_work{false};

// Work handed to the loop, in order. One idle source at a time runs it, a job per turn, so
// other events still get their turns between jobs.
std::mutex queue_mutex;
std::deque<std::function<void()>> queue;
bool wake_pending = false;

gboolean run_next_job(gpointer) {
  std::function<void()> job;
  {
    std::lock_guard lock(queue_mutex);
    if (queue.empty()) {
      wake_pending = false;
      return G_SOURCE_REMOVE;
    }
    job = std::move(queue.front());
    queue.pop_front();
  }
  job();
  return G_SOURCE_CONTINUE;
}

}  // namespace

void set_loop_thread(bool running) {
  std::lock_guard lock(queue_mutex);
  loop_thread_id.store(std::this_thread::get_id());
  loop_takes_work.store(running);
}

void finish_loop_work() {
  std::deque<std::function<void()>> left;
  {
    std::lock_guard lock(queue_mutex);
    loop_takes_work.store(false);
    left.swap(queue);
  }
  for (auto& job : left) job();
}

bool on_loop_thread() {
  return loop_thread_id.load() == std::this_thread::get_id();
}

bool loop_running() {
  return loop_takes_work.load();
}

bool post_to_loop(std::function<void()> job) {
  std::lock_guard lock(queue_mutex);
  // Checked under the lock, so nothing is queued after finish_loop_work has emptied the queue.
  if (!loop_takes_work.load()) return false;
  // Always queued, also from the loop thread itself, so a job never runs inside its poster.
  queue.push_back(std::move(job));
  if (!wake_pending) {
    wake_pending = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, run_next_job, nullptr, nullptr);
  }
  return true;
}

}  // namespace webshell::gtk
