#include "remote/text.h"

#include <cstddef>
#include <cstdint>

namespace remote {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t value = 0;
  // Bytes taken: the whole sequence when valid, else the maximal subpart (at least one byte).
  std::size_t length = 1;
  bool valid = false;
};

// Decodes one sequence at `at`, following the well-formed byte table of the Unicode standard
// (Table 3-7), so overlong forms, surrogates and values past U+10FFFF are invalid.
Decoded decode_one(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t need = 0;
  char32_t value = 0;
  std::uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  std::size_t length = 1;
  for (std::size_t i = 0; i < need; ++i) {
    if (at + length >= bytes.size()) return {0, length, false};
    const std::uint8_t next = byte(at + length);
    if (next < low || next > high) return {0, length, false};
    value = (value << 6) | (next & 0x3F);
    low = 0x80;
    high = 0xBF;
    ++length;
  }
  return {value, length, true};
}

void append_utf8(std::string& out, char32_t c) {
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

// The length of a UTF-8 sequence that ends just before `end`, for walking backwards over
// valid text.
std::size_t last_sequence_start(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}

}  // namespace

std::optional<std::u32string> decode_utf8(std::string_view bytes) {
  std::u32string out;
  for (std::size_t at = 0; at < bytes.size();) {
    const Decoded d = decode_one(bytes, at);
    if (!d.valid) return std::nullopt;
    out += d.value;
    at += d.length;
  }
  return out;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Decoded d = decode_one(bytes, at);
    if (d.valid)
      out.append(bytes.substr(at, d.length));
    else
      append_utf8(out, kReplacement);
    at += d.length;
  }
  return out;
}

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_start(std::string_view utf8) {
  std::size_t at = 0;
  while (at < utf8.size()) {
    const Decoded d = decode_one(utf8, at);
    if (!d.valid || !is_white_space(d.value)) break;
    at += d.length;
  }
  return utf8.substr(at);
}

std::string_view trim(std::string_view utf8) {
  utf8 = trim_start(utf8);
  std::size_t end = utf8.size();
  while (end > 0) {
    const std::size_t start = last_sequence_start(utf8, end);
    const Decoded d = decode_one(utf8, start);
    if (!d.valid || start + d.length != end || !is_white_space(d.value)) break;
    end = start;
  }
  return utf8.substr(0, end);
}

}  // namespace remote
