#pragma once

// Lenient decoding of the standard base64 alphabet, as pages send download chunks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace tovani {

// The bytes of the text: tab, line feed, carriage return and space are skipped, the first '='
// ends the data (the rest is not looked at), leftover bits of a short last group are dropped;
// any other byte outside the alphabet gives "bad base64".
[[nodiscard]] platform::Result<std::string> decode_base64(std::string_view text);

// The same decoding for a text taken in consecutive parts, so that a large one can go to a
// file through a small buffer: a group split between two parts is carried over.
//
//   Base64Decoder decoder;
//   std::vector<char> buffer(Base64Decoder::room_for(part.size()));
//   auto written = decoder.decode(part, buffer.data());  // bytes, or "bad base64"
class Base64Decoder {
 public:
  // The room `decode` needs for a part of this many characters.
  static constexpr std::size_t room_for(std::size_t characters) { return characters / 4 * 3 + 32; }

  // Decodes the next part into `out`, which has room_for(part.size()) bytes, and gives how
  // many it wrote. Once the data has ended at a '=', later parts give nothing.
  [[nodiscard]] platform::Result<std::size_t> decode(std::string_view part, char* out);

 private:
  std::uint32_t bits_ = 0;  // the symbols of the group begun, six bits each
  int pending_ = 0;         // how many of those bits are not yet in a byte
  bool ended_ = false;
};

}  // namespace tovani
