#pragma once

#include <string>
#include <string_view>

namespace weburl {

// Whether the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view input);

// The bytes decoded as UTF-8 and encoded again, each ill-formed sequence (maximal subpart)
// replaced by U+FFFD, as the Encoding Standard's UTF-8 decode does.
std::string to_valid_utf8(std::string_view input);

// Appends the UTF-8 form of the code point.
void append_code_point(std::string& out, char32_t c);

}  // namespace weburl
