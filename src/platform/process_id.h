#pragma once

// The running process's own id.

#include <cstdint>

namespace platform {

// This process's id.
[[nodiscard]] std::int64_t current_process_id();

}  // namespace platform
