#pragma once

// Opening a file in a folder where a link or a FIFO may have been planted in its place, and
// telling that file from a later replacement.

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>

#include "platform/files.h"

namespace platform {

// A link in the file's place is not followed, and O_NONBLOCK keeps a FIFO there from blocking
// the open; it changes nothing for regular files.
inline constexpr int kNoLinkFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

[[nodiscard]] inline FileIdentity identity_of(const struct stat& info) {
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace platform
