/*
 * Runs a callable on a new pthread with a chosen stack size and blocks until it ends. The callable
 * and the name cross over in one heap object, which the new thread frees. Setup errors come back
 * as pthread return codes, not through errno.
 */
#include "platform/stack_thread.h"

#include <pthread.h>

#include <cerrno>
#include <memory>

namespace platform {
namespace {

struct ThreadStart {
  std::function<void()> work;
  std::string name;
};

void* thread_main(void* raw) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
  ::pthread_setname_np(::pthread_self(), start->name.c_str());
  // Nothing here catches, so an exception leaving the work would terminate the process.
  start->work();
  return nullptr;
}

class ThreadAttributes {
 public:
  ThreadAttributes() { ok_ = ::pthread_attr_init(&attr_) == 0; }
  ~ThreadAttributes() {
    if (ok_) ::pthread_attr_destroy(&attr_);
  }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;
  pthread_attr_t* get() { return ok_ ? &attr_ : nullptr; }

 private:
  pthread_attr_t attr_{};
  bool ok_ = false;
};

}  // namespace

Result<void, OsError> run_on_stack_thread(std::size_t stack_bytes, const std::string& name,
                                          std::function<void()> work) {
  ThreadAttributes attributes;
  if (attributes.get() == nullptr) return unexpected(os_error(ENOMEM));
  if (int code = ::pthread_attr_setstacksize(attributes.get(), stack_bytes); code != 0) {
    return unexpected(os_error(code));
  }
  // Linux refuses longer names outright, so a 20-character name keeps its first 15.
  auto start = std::make_unique<ThreadStart>(ThreadStart{std::move(work), name.substr(0, 15)});
  pthread_t thread{};
  // If this fails, the unique_ptr still owns the object and frees it.
  if (int code = ::pthread_create(&thread, attributes.get(), thread_main, start.get()); code != 0) {
    return unexpected(os_error(code));
  }
  start.release();  // the thread owns it now
  ::pthread_join(thread, nullptr);
  return {};
}

}  // namespace platform
