#pragma once

// Code point helpers shared by the URL pattern modules. Pattern text is UTF-8; positions are
// byte offsets that always fall on code point boundaries.

#include <cstddef>
#include <string>
#include <string_view>

namespace weburl::pattern {

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD (what a USVString holds).
std::string to_scalar_value_string(std::string_view input);

// Decodes the code point at `pos` of valid UTF-8 text and moves `pos` past it.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// The code point at `pos` of valid UTF-8 text.
char32_t code_point_at(std::string_view text, std::size_t pos);

// The last code point of non-empty valid UTF-8 text.
char32_t last_code_point(std::string_view text);

// Whether the code point may stand in a group name: ID_Start, "$" or "_" first, and then
// ID_Continue, "$", ZWNJ or ZWJ.
bool is_valid_name_code_point(char32_t c, bool first);

inline bool is_ascii_digit(char32_t c) {
  return c >= '0' && c <= '9';
}

}  // namespace weburl::pattern
