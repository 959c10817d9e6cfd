#pragma once

// Text helpers for what the download commands read from outside: file names, paths and the
// output of child processes, which need not be valid UTF-8.

#include <filesystem>
#include <string>
#include <string_view>

namespace tovani {

// The bytes as UTF-8, every ill-formed sequence replaced by U+FFFD.
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);

// The path as UTF-8 text, parts that are not valid Unicode replaced by U+FFFD.
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

// A copy with the ASCII letters lower-cased and every other byte unchanged.
[[nodiscard]] std::string ascii_lower(std::string_view text);

// Full Unicode lower-casing of UTF-8 text (one character may become several).
[[nodiscard]] std::string unicode_lower(std::string_view utf8);

// The text without Unicode White_Space at either end.
[[nodiscard]] std::string_view trim_unicode_white_space(std::string_view utf8);

}  // namespace tovani
