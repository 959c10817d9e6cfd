#pragma once

// UTF-8 text helpers for what comes from outside: files, child processes, the environment and
// the page, none of which promise valid UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Whether the bytes are well-formed UTF-8.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8, each maximal ill-formed subpart replaced by one U+FFFD, as the WHATWG
// UTF-8 decoder does.
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);

// The Unicode scalar values of the text; none when it is not well-formed UTF-8.
[[nodiscard]] std::optional<std::u32string> decode_utf8(std::string_view bytes);

// Whether the code point has the Unicode White_Space property.
[[nodiscard]] bool is_white_space(char32_t c);

// The text without Unicode white space at its start; trimming stops at the first ill-formed
// byte.
[[nodiscard]] std::string_view trim_start(std::string_view utf8);

// The text without Unicode white space at either end; trimming stops at ill-formed bytes.
[[nodiscard]] std::string_view trim_white_space(std::string_view utf8);

}  // namespace platform
