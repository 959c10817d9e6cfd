// Decodes any bytes, whole and in parts of a length the first byte picks, and checks both
// against a plain bit-by-bit decoder, so the fast paths for whole groups can never drift from
// the lenient rules, wherever a part ends.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tovani/base64.h"

namespace {

std::optional<std::string> reference_decode(std::string_view text) {
  std::string out;
  std::uint32_t bits = 0;
  int pending = 0;
  for (unsigned char c : text) {
    int value;
    if (c >= 'A' && c <= 'Z')
      value = c - 'A';
    else if (c >= 'a' && c <= 'z')
      value = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      value = c - '0' + 52;
    else if (c == '+')
      value = 62;
    else if (c == '/')
      value = 63;
    else if (c == '\t' || c == '\n' || c == '\r' || c == ' ')
      continue;
    else if (c == '=')
      break;
    else
      return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      out += static_cast<char>((bits >> pending) & 0xFF);
    }
  }
  return out;
}

// The text decoded in parts of the given length, or nothing when a part is refused.
std::optional<std::string> decode_in_parts(std::string_view text, std::size_t part) {
  tovani::Base64Decoder decoder;
  std::string joined;
  std::vector<char> room(tovani::Base64Decoder::room_for(part));
  for (std::size_t at = 0; at < text.size(); at += part) {
    auto written = decoder.decode(text.substr(at, part), room.data());
    if (!written) {
      if (written.error() != "bad base64") std::abort();
      return std::nullopt;
    }
    joined.append(room.data(), *written);
  }
  return joined;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto decoded = tovani::decode_base64(text);
  auto expected = reference_decode(text);
  if (decoded.has_value() != expected.has_value()) std::abort();
  if (decoded && (*decoded != *expected || decoded->size() > size / 4 * 3 + 3)) std::abort();
  if (!decoded && decoded.error() != "bad base64") std::abort();
  if (decode_in_parts(text, size == 0 ? 1 : data[0] % 97 + 1) != expected) std::abort();
  return 0;
}
