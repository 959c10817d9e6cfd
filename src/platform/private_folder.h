#pragma once

// A folder of this user's own inside a folder that every local user may write to (the
// temporary folder), so that nobody else can plant links or swap files in it.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/os_error.h"
#include "platform/result.h"

namespace platform {

// Creates the folder with its missing parents, the folder itself for this user alone (0700),
// or checks the one already there. An existing folder must be a real folder, not a symbolic
// link ("Not a directory"), owned by the effective user ("Operation not permitted"); one of
// ours that group or others may write to is narrowed to 0700. The parents are made as usual.
[[nodiscard]] Result<void, OsError> create_private_folder(const std::filesystem::path& dir);

// Makes a new folder for this user alone (0700) in the parent, named the prefix followed by six
// random characters, so that nobody can take the name first. Gives its path.
[[nodiscard]] Result<std::filesystem::path, OsError> create_unique_private_folder(
    const std::filesystem::path& parent, std::string_view prefix);

// The effective user, whose folders these are.
[[nodiscard]] std::uint32_t current_user_id();

}  // namespace platform
