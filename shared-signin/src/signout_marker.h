#pragma once

// "signed-out-at": the Unix milliseconds of the latest sign-out everywhere, as one signed
// decimal number and a line feed.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace shared_signin {

inline constexpr std::string_view kMarkerFileName = "signed-out-at";

// The marker's stamp in dir; 0 when it is missing, unreadable, not this user's own regular file
// (a link is not followed) or not a valid number.
[[nodiscard]] std::int64_t signed_out_at(const std::filesystem::path& dir);

// The stamp of a marker text; 0 when it is not one signed 64-bit decimal number between white space.
[[nodiscard]] std::int64_t parse_marker(std::string_view text);

}  // namespace shared_signin
