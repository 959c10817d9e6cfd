#pragma once

// A thread with a stack size of the caller's choosing, for work that needs more stack than the
// default thread gives.

#include <cstddef>
#include <functional>
#include <string>

#include "platform/os_error.h"
#include "platform/result.h"

namespace platform {

// Runs the work on a new thread with a stack of stack_bytes and the given name (cut to the 15
// characters the system keeps), and waits for it to end. The error when the thread cannot be
// started.
[[nodiscard]] Result<void, OsError> run_on_stack_thread(std::size_t stack_bytes, const std::string& name,
                                                        std::function<void()> work);

}  // namespace platform
