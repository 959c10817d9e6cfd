#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace weburl {

// Punycode (RFC 3492) decoding of a label's text after "xn--": the code points, or none when it
// is not valid Punycode.
[[nodiscard]] std::optional<std::u32string> punycode_decode(std::string_view input);

// Punycode encoding of a label's code points (without "xn--"), or none on overflow.
[[nodiscard]] std::optional<std::string> punycode_encode(std::u32string_view input);

}  // namespace weburl
