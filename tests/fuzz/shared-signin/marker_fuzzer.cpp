// The sign-out marker reader on any text: no crash, and a stamp it reads is one that the
// writer's own text gives back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "signout_marker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::int64_t stamp = shared_signin::parse_marker(text);
  if (shared_signin::parse_marker(std::to_string(stamp) + "\n") != stamp) __builtin_trap();
  return 0;
}
