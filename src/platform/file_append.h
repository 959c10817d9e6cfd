#pragma once

// Growing a file that already exists, and marking a file as a program.

#include <filesystem>
#include <string_view>

#include "platform/os_error.h"
#include "platform/result.h"

namespace platform {

// Opens the existing file for appending (a missing file is an error, never created), writes
// all the bytes and closes it. After a failed write part of the bytes may be in the file.
[[nodiscard]] Result<void, OsError> append_to_existing_file(const std::filesystem::path& path,
                                                            std::string_view bytes);

// Adds execute permission for the owner (and for group and others where they may read it), so
// the file can be started as a program. Windows has no such bit and succeeds at once.
[[nodiscard]] Result<void, OsError> make_executable(const std::filesystem::path& path);

}  // namespace platform
