/*
 * Checks, repairs and produces UTF-8. Checking and repair both walk the bytes with ICU's U8_NEXT,
 * which moves i past one sequence and sets c negative when it is ill-formed, so they agree on what
 * is valid.
 */
#include "weburl/unicode.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>

namespace weburl {

bool is_valid_utf8(std::string_view input) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(input.data());
  const auto length = static_cast<std::int32_t>(input.size());
  std::int32_t i = 0;
  while (i < length) {
    // ASCII runs are the common case: eight bytes at a time.
    if (i + 8 <= length) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes + i, sizeof word);
      // A byte with its high bit set is not ASCII, so one mask tests all eight; otherwise the code
      // below takes a single code point and the loop tries again.
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::string to_valid_utf8(std::string_view input) {
  if (is_valid_utf8(input)) return std::string(input);
  std::string out;
  out.reserve(input.size() + 8);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(input.data());
  const auto length = static_cast<std::int32_t>(input.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      // U+FFFD takes three bytes and may replace a single one, so the result can be longer than
      // the input.
      out += "\xEF\xBF\xBD";
    } else {
      out.append(input.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  return out;
}

// Expects a code point up to U+10FFFF that is not a surrogate, as only its size picks the form.
// U+00FC takes two bytes: 0xC0 | 3 is 0xC3 and 0x80 | 0x3C is 0xBC.
void append_code_point(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace weburl
