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

static_assert(std::input_iterator<Utf8Characters::Iterator>);
static_assert(std::sentinel_for<std::default_sentinel_t, Utf8Characters::Iterator>);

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
  for (const Utf8Character& c : Utf8Characters(bytes)) out.append(c.scalar ? c.bytes : kReplacement);
  return out;
}

std::optional<std::u32string> decode_utf8(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (const Utf8Character& c : Utf8Characters(bytes)) {
    if (!c.scalar) return std::nullopt;
    out += *c.scalar;
  }
  return out;
}

std::optional<std::size_t> utf16_length(std::string_view bytes) {
  std::size_t units = 0;
  for (const Utf8Character& c : Utf8Characters(bytes)) {
    if (!c.scalar) return std::nullopt;
    // Scalars past the Basic Multilingual Plane take a surrogate pair.
    units += *c.scalar > 0xFFFF ? 2 : 1;
  }
  return units;
}

Utf8Characters::Iterator& Utf8Characters::Iterator::operator++() {
  if (rest_.empty()) {
    current_ = {};
    return *this;
  }
  const Scalar s = next_scalar(rest_, 0);
  current_.scalar = s.value < 0 ? std::nullopt : std::optional<char32_t>(static_cast<char32_t>(s.value));
  current_.bytes = rest_.substr(0, s.length);
  rest_.remove_prefix(s.length);
  return *this;
}

bool is_white_space(char32_t c) {
  return c <= 0x10FFFF && u_isUWhiteSpace(static_cast<UChar32>(c));
}

std::string_view trim_start(std::string_view utf8) {
  std::size_t begin = 0;
  for (const Utf8Character& c : Utf8Characters(utf8)) {
    if (!c.scalar || !is_white_space(*c.scalar)) break;
    begin += c.bytes.size();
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

bool is_blank(std::string_view utf8) {
  // Trimming stops at an ill-formed byte, so such text never trims to nothing.
  return trim_start(utf8).empty();
}

}  // namespace platform
