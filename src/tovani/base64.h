#pragma once

// Lenient decoding of the standard base64 alphabet, as pages send download chunks.

#include <string>
#include <string_view>

#include "platform/result.h"

namespace tovani {

// The bytes of the text: tab, line feed, carriage return and space are skipped, the first '='
// ends the data (the rest is not looked at), leftover bits of a short last group are dropped;
// any other byte outside the alphabet gives "bad base64".
[[nodiscard]] platform::Result<std::string> decode_base64(std::string_view text);

}  // namespace tovani
