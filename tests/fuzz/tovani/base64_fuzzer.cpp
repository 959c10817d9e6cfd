// Decodes any bytes and checks the result against a plain bit-by-bit decoder, so the fast path
// for whole groups can never drift from the lenient rules.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto decoded = tovani::decode_base64(text);
  auto expected = reference_decode(text);
  if (decoded.has_value() != expected.has_value()) std::abort();
  if (!decoded) {
    if (decoded.error() != "bad base64") std::abort();
    return 0;
  }
  if (*decoded != *expected) std::abort();
  if (decoded->size() > size / 4 * 3 + 3) std::abort();
  return 0;
}
