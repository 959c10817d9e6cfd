#pragma once

// UTF-8 text helpers for what the engine prints and what the page sends.

#include <optional>
#include <string>
#include <string_view>

namespace remote {

// The Unicode scalar values of the text; none when it is not valid UTF-8.
[[nodiscard]] std::optional<std::u32string> decode_utf8(std::string_view bytes);

// The bytes as UTF-8, each invalid sequence (maximal subpart) replaced by U+FFFD.
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);

// Whether the code point has the Unicode White_Space property.
[[nodiscard]] bool is_white_space(char32_t c);

// The valid UTF-8 text without Unicode white space at its start.
[[nodiscard]] std::string_view trim_start(std::string_view utf8);

// The valid UTF-8 text without Unicode white space at either end.
[[nodiscard]] std::string_view trim(std::string_view utf8);

}  // namespace remote
