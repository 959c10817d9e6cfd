/*
 * Turns text into a script string literal in one pass over its characters. Those with a fixed
 * short escape are written in the switch and skip the rest of the loop; the others go to the
 * Unicode property test, which chooses between a hex escape and the original bytes.
 */
#include "windows/script_string.h"

#include <unicode/uchar.h>

#include <cstdio>

#include "platform/utf8_text.h"

namespace windows {
namespace {

bool needs_code_point_escape(char32_t c) {
  const auto code_point = static_cast<UChar32>(c);
  // Tested ahead of the category because combining marks are not in the list below: U+0301 written
  // raw would join onto the character before it, even the opening quote.
  if (u_hasBinaryProperty(code_point, UCHAR_GRAPHEME_EXTEND)) return true;
  switch (u_charType(code_point)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    case U_SPACE_SEPARATOR:
      return c != U' ';
    default:
      return false;
  }
}

}  // namespace

std::string quote_script_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  const platform::Utf8Characters characters(text);
  for (auto at = characters.begin(); at != characters.end(); ++at) {
    if (!at->scalar) {
      // Not UTF-8: stands for the replacement character, which is printable.
      out += "\xEF\xBF\xBD";
      continue;
    }
    const char32_t c = *at->scalar;
    switch (c) {
      case U'\\':
        out += "\\\\";
        continue;
      case U'"':
        out += "\\\"";
        continue;
      case 0: {
        // "\0" before a digit would read as an octal escape.
        auto next = at;
        ++next;
        const bool digit_follows =
            next != characters.end() && next->scalar && *next->scalar >= U'0' && *next->scalar <= U'9';
        out += digit_follows ? "\\u{0}" : "\\0";
        continue;
      }
      case U'\t':
        out += "\\t";
        continue;
      case U'\n':
        out += "\\n";
        continue;
      case U'\r':
        out += "\\r";
        continue;
      case U'<':
        // No "</script" or "<!--" can form, so the literal may sit inside a script element.
        out += "\\u003c";
        continue;
      default:
        break;
    }
    if (needs_code_point_escape(c)) {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += at->bytes;
    }
  }
  out += '"';
  return out;
}

}  // namespace windows
