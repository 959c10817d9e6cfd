#include "tovani/base64.h"

#include <array>
#include <cstdint>

namespace tovani {

namespace {

constexpr std::uint8_t kSkip = 0xFE;
constexpr std::uint8_t kBad = 0xFF;
constexpr std::uint8_t kEnd = 0xFD;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& value : table) value = kBad;
  for (int i = 0; i < 26; ++i) {
    table['A' + i] = static_cast<std::uint8_t>(i);
    table['a' + i] = static_cast<std::uint8_t>(26 + i);
  }
  for (int i = 0; i < 10; ++i) table['0' + i] = static_cast<std::uint8_t>(52 + i);
  table['+'] = 62;
  table['/'] = 63;
  table['\t'] = table['\n'] = table['\r'] = table[' '] = kSkip;
  table['='] = kEnd;
  return table;
}

constexpr std::array<std::uint8_t, 256> kTable = make_table();

}  // namespace

platform::Result<std::string> decode_base64(std::string_view text) {
  std::string out;
  out.resize(text.size() / 4 * 3 + 3);
  auto* input = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t size = text.size();
  char* dst = out.data();
  std::size_t i = 0;

  // Whole groups of four symbols with nothing to skip make up almost all of a chunk; they are
  // decoded three bytes at a time, and anything else falls through to the careful loop below.
  while (i + 4 <= size) {
    const std::uint32_t a = kTable[input[i]], b = kTable[input[i + 1]], c = kTable[input[i + 2]],
                        d = kTable[input[i + 3]];
    if ((a | b | c | d) >= 64) break;
    const std::uint32_t bits = a << 18 | b << 12 | c << 6 | d;
    dst[0] = static_cast<char>(bits >> 16);
    dst[1] = static_cast<char>(bits >> 8);
    dst[2] = static_cast<char>(bits);
    dst += 3;
    i += 4;
  }

  std::uint32_t accumulator = 0;
  int pending = 0;
  for (; i < size; ++i) {
    const std::uint8_t value = kTable[input[i]];
    if (value < 64) {
      accumulator = (accumulator << 6 | value) & 0xFFFFFF;
      pending += 6;
      if (pending >= 8) {
        pending -= 8;
        *dst++ = static_cast<char>(accumulator >> pending);
      }
      continue;
    }
    if (value == kSkip) continue;
    if (value == kEnd) break;
    return platform::unexpected(std::string("bad base64"));
  }
  out.resize(static_cast<std::size_t>(dst - out.data()));
  return out;
}

}  // namespace tovani
