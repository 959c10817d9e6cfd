#pragma once

// The framework context: the application settings, the embedded assets, the permission table
// and the window icon, built once at start.

#include <memory>
#include <optional>
#include <string>

#include "platform/os_error.h"
#include "platform/result.h"
#include "webshell/context.h"

namespace shell {

// Why the context could not be had: the thread did not start, or the building failed.
struct ContextFailure {
  std::optional<platform::OsError> thread_error;
  std::string message;
};

// Builds the context on the calling thread.
[[nodiscard]] platform::Result<webshell::Context> build_context();

// Builds the context on a thread of its own with an 8 MiB stack and waits for it.
[[nodiscard]] platform::Result<std::shared_ptr<const webshell::Context>, ContextFailure>
build_context_on_stack_thread();

}  // namespace shell
