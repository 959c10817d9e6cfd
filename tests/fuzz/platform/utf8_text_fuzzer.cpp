// Any bytes: the check, the decoder, the walk and the lossy copy agree, the copy is valid and
// stable, and trimming only ever takes white space off the ends of its own input.

#include <unicode/utf8.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/utf8_text.h"

namespace {

std::string encode(const std::u32string& scalars) {
  std::string out(scalars.size() * 4, '\0');
  auto* bytes = reinterpret_cast<std::uint8_t*>(out.data());
  std::size_t length = 0;
  for (const char32_t c : scalars) U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(c));
  out.resize(length);
  return out;
}

bool inside(std::string_view part, std::string_view whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

// Whether the bytes are nothing but white space, judged through the decoder.
bool all_white_space(std::string_view bytes) {
  const auto scalars = platform::decode_utf8(bytes);
  if (!scalars) return false;
  for (const char32_t c : *scalars)
    if (!platform::is_white_space(c)) return false;
  return true;
}

// Whether the text starts or ends with a whole white-space character, which trimming must not
// leave.
bool has_white_space_end(std::string_view text) {
  for (std::size_t length = 1; length <= 4 && length <= text.size(); ++length) {
    const auto first = platform::decode_utf8(text.substr(0, length));
    const auto last = platform::decode_utf8(text.substr(text.size() - length));
    if (first && first->size() == 1 && platform::is_white_space(first->front())) return true;
    if (last && last->size() == 1 && platform::is_white_space(last->front())) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const bool valid = platform::is_valid_utf8(bytes);
  const auto decoded = platform::decode_utf8(bytes);
  if (decoded.has_value() != valid) std::abort();
  const std::string lossy = platform::lossy_utf8(bytes);
  if ((lossy == bytes) != valid) std::abort();
  const auto lossy_scalars = platform::decode_utf8(lossy);
  if (!lossy_scalars || encode(*lossy_scalars) != lossy) std::abort();
  if (platform::lossy_utf8(lossy) != lossy) std::abort();
  // One replacement at most for each byte.
  if (lossy_scalars->size() > size) std::abort();

  // The walk covers the bytes one after another, meets an ill-formed part exactly where the
  // check fails, and meets the decoder's scalars in order.
  std::size_t walked = 0;
  std::u32string walked_scalars;
  bool walked_valid = true;
  for (const platform::Utf8Character& c : platform::Utf8Characters(bytes)) {
    if (c.bytes.data() != bytes.data() + walked || c.bytes.empty() || c.bytes.size() > 4) std::abort();
    walked += c.bytes.size();
    if (c.scalar) {
      walked_scalars += *c.scalar;
      if (!platform::is_valid_utf8(c.bytes)) std::abort();
    } else {
      walked_valid = false;
      if (platform::is_valid_utf8(c.bytes)) std::abort();
    }
  }
  if (walked != size || walked_valid != valid) std::abort();
  if (decoded && walked_scalars != *decoded) std::abort();
  const auto units = platform::utf16_length(bytes);
  if (units.has_value() != valid) std::abort();
  if (units && (*units < walked_scalars.size() || *units > 2 * walked_scalars.size())) std::abort();

  const std::string_view start = platform::trim_start(bytes);
  const std::string_view trimmed = platform::trim_white_space(bytes);
  if (!inside(start, bytes) || start.data() + start.size() != bytes.data() + bytes.size()) std::abort();
  if (trimmed.data() != start.data() || trimmed.size() > start.size()) std::abort();
  if (!all_white_space(bytes.substr(0, bytes.size() - start.size()))) std::abort();
  if (!all_white_space(start.substr(trimmed.size()))) std::abort();
  if (has_white_space_end(trimmed)) std::abort();
  if (platform::trim_white_space(trimmed) != trimmed) std::abort();
  return 0;
}
