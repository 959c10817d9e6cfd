/*
 * Decodes UTF-8 one code point at a time and classifies code points for names. The public
 * functions rest on decode_checked, which reports ill-formed bytes without moving the position, so
 * each caller decides how to go on.
 */
#include "weburl/pattern_text.h"

#include <unicode/uchar.h>

namespace weburl::pattern {

namespace {

// Decodes one well-formed UTF-8 sequence at `pos`; 0xFFFFFFFF when there is none.
char32_t decode_checked(std::string_view s, std::size_t& pos) {
  // The caller must make sure that pos is inside the text, since the first byte is read unchecked.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  std::size_t length = 0;
  char32_t c = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return 0xFFFFFFFF;
  }
  if (pos + length > s.size()) return 0xFFFFFFFF;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return 0xFFFFFFFF;
    c = (c << 6) | (b & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past the Unicode range: E0 80 80 decodes to 0,
  // below the minimum of 0x800.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFFFFFF;
  pos += length;
  return c;
}

}  // namespace

std::string to_scalar_value_string(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  std::size_t pos = 0;
  while (pos < input.size()) {
    const std::size_t start = pos;
    const char32_t c = decode_checked(input, pos);
    if (c == 0xFFFFFFFF) {
      // One replacement character per bad lead byte keeps the loop simple and always moving.
      out += "\xEF\xBF\xBD";
      // The bytes E2 82 41 give one U+FFFD and then "A", because 82 is skipped along with its lead
      // byte.
      pos = start + 1;
      while (pos < input.size() && (static_cast<unsigned char>(input[pos]) & 0xC0) == 0x80) ++pos;
      continue;
    }
    out.append(input.substr(start, pos - start));
  }
  return out;
}

char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const std::size_t start = pos;
  const char32_t c = decode_checked(text, pos);
  if (c != 0xFFFFFFFF) return c;
  // Moving one byte on failure guarantees progress for loops over the text.
  pos = start + 1;
  return 0xFFFD;
}

char32_t code_point_at(std::string_view text, std::size_t pos) {
  return next_code_point(text, pos);
}

char32_t last_code_point(std::string_view text) {
  // Steps back over continuation bytes to the lead byte. Empty text would wrap the position
  // around.
  std::size_t pos = text.size() - 1;
  while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) --pos;
  return code_point_at(text, pos);
}

bool is_valid_name_code_point(char32_t c, bool first) {
  if (c == '$') return true;
  // "_" is tested only here because it lacks ID_Start but has ID_Continue.
  if (first) return c == '_' || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_START);
  return c == 0x200C || c == 0x200D || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_CONTINUE);
}

}  // namespace weburl::pattern
