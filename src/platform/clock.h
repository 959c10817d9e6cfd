#pragma once

// Wall and monotonic clocks.

#include <chrono>
#include <cstdint>

namespace platform {

// Milliseconds since the Unix epoch by the wall clock.
[[nodiscard]] std::int64_t wall_clock_ms();

// A monotonic time point, for measuring intervals.
using MonotonicTime = std::chrono::steady_clock::time_point;
[[nodiscard]] MonotonicTime monotonic_now();

}  // namespace platform
