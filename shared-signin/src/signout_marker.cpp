/*
 * Reads the sign-out marker file and parses its number, with 0 standing for every failure as well
 * as for a real zero.
 */
#include "signout_marker.h"

#include <charconv>
#include <string>

#include "platform/files.h"
#include "platform/utf8_text.h"

namespace shared_signin {

std::int64_t parse_marker(std::string_view text) {
  if (!platform::is_valid_utf8(text)) return 0;
  std::string_view number = platform::trim_white_space(text);
  // from_chars takes a "-" but no "+"; a lone "+" must still be followed by digits.
  if (!number.empty() && number.front() == '+') {
    // Without the check below, "+-5" would be read as -5; "+5" gives 5.
    number.remove_prefix(1);
    if (!number.empty() && number.front() == '-') return 0;
  }
  if (number.empty()) return 0;
  std::int64_t value = 0;
  const char* end = number.data() + number.size();
  const auto [stop, error] = std::from_chars(number.data(), end, value);
  // A number outside 64 bits sets error, and trailing text as in "12x" stops before end; both give
  // 0.
  if (error != std::errc() || stop != end) return 0;
  return value;
}

std::int64_t signed_out_at(const std::filesystem::path& dir) {
  const auto text = platform::read_file(dir / kMarkerFileName);
  if (!text) return 0;
  return parse_marker(*text);
}

}  // namespace shared_signin
