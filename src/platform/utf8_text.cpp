#include "platform/utf8_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace platform {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Scalar {
  // Negative for an ill-formed sequence.
  UChar32 value = -1;
  // The bytes taken: the whole sequence when well-formed, else its maximal subpart (at least one).
  std::size_t length = 1;
};

// ICU's macros take 32-bit offsets; a sequence is at most four bytes, so they only ever see a
// short window and texts of any size work.
Scalar next_scalar(std::string_view bytes, std::size_t at) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
  const auto window = static_cast<std::int32_t>(std::min<std::size_t>(bytes.size() - at, 4));
  std::int32_t offset = 0;
  UChar32 c = 0;
  U8_NEXT(data, offset, window, c);
  return {c, static_cast<std::size_t>(offset)};
}

// The sequence that ends at `end`; U8_PREV looks back at most four bytes.
Scalar previous_scalar(std::string_view bytes, std::size_t end) {
  const std::size_t base = end >= 4 ? end - 4 : 0;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data() + base);
  auto offset = static_cast<std::int32_t>(end - base);
  const std::int32_t last = offset;
  UChar32 c = 0;
  U8_PREV(data, 0, offset, c);
  return {c, static_cast<std::size_t>(last - offset)};
}

bool is_white_space_scalar(const Scalar& s) {
  return s.value >= 0 && is_white_space(static_cast<char32_t>(s.value));
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    // ASCII is the common case and needs no decoding.
    if (static_cast<std::uint8_t>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    const Scalar s = next_scalar(bytes, at);
    if (s.value < 0) return false;
    at += s.length;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (std::size_t at = 0; at < bytes.size();) {
    const Scalar s = next_scalar(bytes, at);
    out.append(s.value < 0 ? kReplacement : bytes.substr(at, s.length));
    at += s.length;
  }
  return out;
}

std::optional<std::u32string> decode_utf8(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Scalar s = next_scalar(bytes, at);
    if (s.value < 0) return std::nullopt;
    out += static_cast<char32_t>(s.value);
    at += s.length;
  }
  return out;
}

bool is_white_space(char32_t c) {
  return c <= 0x10FFFF && u_isUWhiteSpace(static_cast<UChar32>(c));
}

std::string_view trim_start(std::string_view utf8) {
  std::size_t begin = 0;
  while (begin < utf8.size()) {
    const Scalar s = next_scalar(utf8, begin);
    if (!is_white_space_scalar(s)) break;
    begin += s.length;
  }
  return utf8.substr(begin);
}

std::string_view trim_white_space(std::string_view utf8) {
  utf8 = trim_start(utf8);
  std::size_t end = utf8.size();
  while (end > 0) {
    const Scalar s = previous_scalar(utf8, end);
    if (!is_white_space_scalar(s)) break;
    end -= s.length;
  }
  return utf8.substr(0, end);
}

}  // namespace platform
