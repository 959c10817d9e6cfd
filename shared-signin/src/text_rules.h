#pragma once

// Small text checks shared by the record, marker and address readers.

#include <string_view>

namespace shared_signin {

// True when the bytes are well-formed UTF-8.
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// The text without Unicode White_Space at either end (the text must be valid UTF-8).
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

}  // namespace shared_signin
