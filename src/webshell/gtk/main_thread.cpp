#include "webshell/gtk/main_thread.h"

#include <glib.h>

#include <atomic>
#include <thread>

namespace webshell::gtk {
namespace {

// The one event loop of the process: its thread and whether it takes work.
std::atomic<std::thread::id> loop_thread_id{};
std::atomic<bool> loop_takes_work{false};

gboolean run_job(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_job(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void set_loop_thread(bool running) {
  loop_thread_id.store(std::this_thread::get_id());
  loop_takes_work.store(running);
}

bool on_loop_thread() {
  return loop_thread_id.load() == std::this_thread::get_id();
}

bool loop_running() {
  return loop_takes_work.load();
}

bool post_to_loop(std::function<void()> job) {
  if (!loop_running()) return false;
  // Always queued, also from the loop thread itself, so a job never runs inside its poster.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_job, new std::function<void()>(std::move(job)), delete_job);
  g_source_attach(source, nullptr);
  g_source_unref(source);
  return true;
}

}  // namespace webshell::gtk
