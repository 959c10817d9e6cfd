/*
 * Returns getpid's result widened to a fixed 64-bit signed type.
 */
#include "platform/process_id.h"

#include <unistd.h>

namespace platform {

std::int64_t current_process_id() {
  return static_cast<std::int64_t>(::getpid());
}

}  // namespace platform
