#include "platform/clock.h"

namespace platform {

std::int64_t wall_clock_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

MonotonicTime monotonic_now() {
  return std::chrono::steady_clock::now();
}

}  // namespace platform
