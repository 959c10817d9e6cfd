#pragma once

// How many descriptors this process holds, to tell whether an object let go of its own.

#include <cstddef>
#include <filesystem>

namespace platform::test {

inline std::size_t open_descriptor_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

}  // namespace platform::test
