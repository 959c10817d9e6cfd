#pragma once

// Where the platform's desktop programs of one user meet, and the clock their stamps use.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace shared_signin {

// The shared sign-in directory: VELTO_SIGNIN_DIR when set and not empty, else
// "velto-signin-{hash of HOME}" in XDG_RUNTIME_DIR (or the temporary folder).
[[nodiscard]] std::filesystem::path record_dir();

// The directory name for a HOME value (none: HOME unset or not valid UTF-8).
[[nodiscard]] std::string record_dir_name(const std::optional<std::string>& home);

// The wall clock as Unix milliseconds, 0 before 1970.
[[nodiscard]] std::int64_t now_ms();

}  // namespace shared_signin
