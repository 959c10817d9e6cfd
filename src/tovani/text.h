#pragma once

// Text helpers for the download commands: paths as text and lower-casing of file names.

#include <filesystem>
#include <string>
#include <string_view>

namespace tovani {

// The path as UTF-8 text, parts that are not valid Unicode replaced by U+FFFD.
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

// A copy with the ASCII letters lower-cased and every other byte unchanged.
[[nodiscard]] std::string ascii_lower(std::string_view text);

// Full Unicode lower-casing of UTF-8 text (one character may become several).
[[nodiscard]] std::string unicode_lower(std::string_view utf8);

}  // namespace tovani
