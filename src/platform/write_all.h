#pragma once

// Writing a whole buffer to a descriptor.

#include <string_view>

#include "platform/os_error.h"
#include "platform/result.h"

namespace platform {

// Writes all the bytes, going on after short writes and after writes that a signal
// interrupted. After a failure part of the bytes may have been written.
[[nodiscard]] Result<void, OsError> write_all(int fd, std::string_view bytes);

}  // namespace platform
