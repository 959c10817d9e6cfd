#include "weburl/host.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "weburl/idna.h"
#include "weburl/percent_encode.h"
#include "weburl/unicode.h"

namespace weburl {
namespace {

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_ascii_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// The IPv4 number parser: the number (saturated above 2^32, which every caller rejects), or
// none when it fails.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  // 1. If input is the empty string, then return failure.
  if (input.empty()) return std::nullopt;
  // 2-3. Let R be 10; a leading "0x" or "0X" makes R 16, otherwise a leading "0" makes it 8.
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  // 4. If input is the empty string, then return (0, true).
  if (input.empty()) return 0;
  // 5. If input contains a code point that is not a radix-R digit, then return failure.
  // 6. Let output be the mathematical integer value that is represented by input in radix-R.
  constexpr std::uint64_t kSaturated = std::uint64_t{1} << 33;
  std::uint64_t output = 0;
  for (char c : input) {
    int digit = -1;
    if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = hex_value(c);
    } else if (radix == 10 && is_ascii_digit(c)) {
      digit = c - '0';
    } else if (radix == 8 && c >= '0' && c <= '7') {
      digit = c - '0';
    }
    if (digit < 0) return std::nullopt;
    output = output * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    if (output > kSaturated) output = kSaturated;
  }
  return output;
}

// The opaque-host parser.
std::optional<std::string> parse_opaque_host(std::string_view input) {
  // 1. If input contains a forbidden host code point, then return failure.
  for (char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  // 2-3. (Validation errors only for "%" not followed by two hex digits.)
  // 4. Return the result of running UTF-8 percent-encode on input using the C0 control
  // percent-encode set.
  return utf8_percent_encode(input, PercentEncodeSet::c0_control);
}

constexpr bool forbidden_host(char32_t c) {
  switch (c) {
    case 0x00:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

constexpr bool forbidden_domain(char32_t c) {
  return forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

}  // namespace

bool is_forbidden_host_code_point(char32_t c) {
  return forbidden_host(c);
}

bool is_forbidden_domain_code_point(char32_t c) {
  return forbidden_domain(c);
}

namespace {

// Each byte of an ASCII domain lowercased, or one of two marks: a forbidden domain code point,
// or a byte past ASCII. (NUL is forbidden, so neither mark is a byte a domain keeps.)
constexpr char kForbidden = '\0';
constexpr char kNotAscii = '\x80';
// Constant, so that it is ready before any other file's static objects parse a URL.
constexpr std::array<char, 256> kAsciiDomainBytes = [] {
  std::array<char, 256> table{};
  for (std::size_t c = 0; c < 256; ++c) {
    if (c >= 0x80) {
      table[c] = kNotAscii;
    } else if (forbidden_domain(static_cast<char32_t>(c))) {
      table[c] = kForbidden;
    } else {
      table[c] = ascii_lower(static_cast<char>(c));
    }
  }
  return table;
}();

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  // An ASCII domain is only lowercased, whatever ToASCII would say of its "xn--" labels: sites
  // with such names exist and browsers open them. The forbidden domain code point check of step
  // 4 comes on the way (a forbidden ASCII code point survives ToASCII too); a byte past ASCII
  // sends the domain through UTS #46.
  if (domain.empty()) return std::nullopt;
  std::string result;
  result.resize(domain.size());
  bool ascii = true;
  for (std::size_t i = 0; i < domain.size(); ++i) {
    const char lowered = kAsciiDomainBytes[static_cast<unsigned char>(domain[i])];
    if (lowered == kNotAscii) {
      ascii = false;
      break;
    }
    if (lowered == kForbidden) return std::nullopt;
    result[i] = lowered;
  }
  if (ascii) return result;
  auto converted = uts46_to_ascii(domain);
  if (!converted) return std::nullopt;
  result = std::move(*converted);
  // 3. If result is the empty string, domain-to-ASCII validation error, return failure.
  if (result.empty()) return std::nullopt;
  // 4. If result contains a forbidden domain code point, return failure.
  for (char c : result) {
    if (kAsciiDomainBytes[static_cast<unsigned char>(c)] == kForbidden) return std::nullopt;
  }
  return result;
}

bool ends_in_a_number(std::string_view input) {
  // 1. Let parts be the result of strictly splitting input on ".".
  // 2. If the last item in parts is the empty string: if parts's size is 1, return false;
  // otherwise remove the last item.
  if (!input.empty() && input.back() == '.') {
    if (input.size() == 1) return false;
    input.remove_suffix(1);
  } else if (input.empty()) {
    return false;
  }
  // 3. Let last be the last item in parts.
  const std::size_t dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  // Both ways of being a number below start with a digit; most domains end in letters.
  if (last.empty() || !is_ascii_digit(last.front())) return false;
  // 4. If last is non-empty and contains only ASCII digits, then return true.
  if (!last.empty()) {
    bool digits = true;
    for (char c : last) digits = digits && is_ascii_digit(c);
    if (digits) return true;
  }
  // 5. If parsing last as an IPv4 number does not return failure, then return true.
  // 6. Return false.
  return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  // 1. Let parts be the result of strictly splitting input on ".".
  std::array<std::string_view, 5> parts;
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = input.find('.', start);
    const std::string_view part =
        input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // 3. If parts's size is greater than 4, return failure. (Counted here, one empty last item
    // allowed for step 2.)
    if (count == parts.size()) return std::nullopt;
    parts[count++] = part;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // 2. If the last item in parts is the empty string: if parts's size is greater than 1,
  // remove the last item.
  if (parts[count - 1].empty() && count > 1) --count;
  if (count > 4) return std::nullopt;
  // 4-5. Let numbers be the IPv4 numbers of the parts; any failure is failure.
  std::array<std::uint64_t, 4> numbers{};
  for (std::size_t i = 0; i < count; ++i) {
    const auto number = parse_ipv4_number(parts[i]);
    if (!number) return std::nullopt;
    numbers[i] = *number;
  }
  // 7. If any item in numbers but the last is greater than 255, return failure.
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // 8. If the last item in numbers is greater than or equal to 256^(5 - numbers's size),
  // return failure.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - count));
  if (numbers[count - 1] >= limit) return std::nullopt;
  // 9-11. Let ipv4 be the last item; add each other item n at counter c as n * 256^(3 - c).
  std::uint64_t ipv4 = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(ipv4);
}

std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  // 1. Let address be a new IPv6 address whose IPv6 pieces are all 0.
  Ipv6Address address{};
  // 2-3. Let pieceIndex be 0 and compress be null.
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  // 4. Let pointer be a pointer for input.
  std::size_t pointer = 0;
  const auto at = [&input](std::size_t i) -> int {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : -1;
  };
  // 5. If c is ":": if remaining does not start with ":", return failure; otherwise increase
  // pointer by 2, increase pieceIndex by 1 and set compress to pieceIndex.
  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':') return std::nullopt;
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  // 6. While c is not the EOF code point:
  while (at(pointer) != -1) {
    // 6.1. If pieceIndex is 8, return failure.
    if (piece_index == 8) return std::nullopt;
    // 6.2. If c is ":": if compress is non-null, return failure; otherwise increase pointer
    // and pieceIndex by 1, set compress to pieceIndex, and continue.
    if (at(pointer) == ':') {
      if (compress) return std::nullopt;
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    // 6.3-6.4. Let value and length be 0; while length is less than 4 and c is an ASCII hex
    // digit, set value to value * 0x10 + c interpreted as hexadecimal number, and increase
    // pointer and length by 1.
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && at(pointer) != -1 && is_ascii_hex_digit(static_cast<char>(at(pointer)))) {
      value = value * 0x10 + static_cast<unsigned>(hex_value(static_cast<char>(at(pointer))));
      ++pointer;
      ++length;
    }
    // 6.5. If c is ".":
    if (at(pointer) == '.') {
      // 6.5.1. If length is 0, return failure.
      if (length == 0) return std::nullopt;
      // 6.5.2. Decrease pointer by length.
      pointer -= length;
      // 6.5.3. If pieceIndex is greater than 6, return failure.
      if (piece_index > 6) return std::nullopt;
      // 6.5.4. Let numbersSeen be 0.
      int numbers_seen = 0;
      // 6.5.5. While c is not the EOF code point:
      while (at(pointer) != -1) {
        // 6.5.5.1. Let ipv4Piece be null.
        int ipv4_piece = -1;
        // 6.5.5.2. If numbersSeen is greater than 0: if c is "." and numbersSeen is less than
        // 4, increase pointer by 1; otherwise return failure.
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        // 6.5.5.3. If c is not an ASCII digit, return failure.
        if (at(pointer) == -1 || !is_ascii_digit(static_cast<char>(at(pointer)))) return std::nullopt;
        // 6.5.5.4. While c is an ASCII digit:
        while (at(pointer) != -1 && is_ascii_digit(static_cast<char>(at(pointer)))) {
          const int number = at(pointer) - '0';
          // If ipv4Piece is null, set it to number; else if it is 0, return failure; else
          // set it to ipv4Piece * 10 + number.
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          // If ipv4Piece is greater than 255, return failure.
          if (ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        // 6.5.5.5. Set address[pieceIndex] to address[pieceIndex] * 0x100 + ipv4Piece.
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        // 6.5.5.6. Increase numbersSeen by 1.
        ++numbers_seen;
        // 6.5.5.7. If numbersSeen is 2 or 4, increase pieceIndex by 1.
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      // 6.5.6. If numbersSeen is not 4, return failure.
      if (numbers_seen != 4) return std::nullopt;
      // 6.5.7. Break.
      break;
    }
    // 6.6. Otherwise, if c is ":": increase pointer by 1; if c is then the EOF code point,
    // return failure.
    if (at(pointer) == ':') {
      ++pointer;
      if (at(pointer) == -1) return std::nullopt;
    } else if (at(pointer) != -1) {
      // 6.7. Otherwise, if c is not the EOF code point, return failure.
      return std::nullopt;
    }
    // 6.8-6.9. Set address[pieceIndex] to value and increase pieceIndex by 1.
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  // 7. If compress is non-null: move the pieces after compress to the end.
  if (compress) {
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    // 8. Otherwise, if compress is null and pieceIndex is not 8, return failure.
    return std::nullopt;
  }
  // 9. Return address.
  return address;
}

std::string serialize_ipv4(std::uint32_t address) {
  // Each of the four bytes in decimal, most significant first, joined with ".".
  std::string output;
  output.reserve(15);
  for (int shift = 24; shift >= 0; shift -= 8) {
    output += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) output += '.';
  }
  return output;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  // 2. Let compress be the index of the first of the longest sequences of 0 pieces that is
  // longer than one piece, or null.
  std::optional<std::size_t> compress;
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > best_length) {
      best_length = end - i;
      compress = i;
    }
    i = end;
  }
  // 3-4. For each piece: skip the zeros after a compressed run, write "::" at compress, and
  // otherwise the piece in lowercase hex followed by ":" unless it is the last.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string output;
  output.reserve(39);
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      output += (i == 0) ? "::" : ":";
      ignore0 = true;
      continue;
    }
    const unsigned piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xF;
      if (digit != 0 || started || shift == 0) {
        output += kHex[digit];
        started = true;
      }
    }
    if (i != 7) output += ':';
  }
  return output;
}

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
  // 1. If input starts with "[": if it does not end with "]", return failure; otherwise
  // return the result of IPv6 parsing input without its brackets.
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return "[" + serialize_ipv6(*address) + "]";
  }
  // 2. If isOpaque is true, return the result of opaque-host parsing input.
  if (is_opaque) return parse_opaque_host(input);
  // 3. Assert: input is not the empty string.
  if (input.empty()) return std::nullopt;
  // 4. Let domain be the result of running UTF-8 decode without BOM on the percent-decoding
  // of input.
  // (The input itself is already valid UTF-8; only decoding can make it ill-formed.)
  std::string decoded;
  std::string_view domain = input;
  if (input.find('%') != std::string_view::npos) {
    decoded = percent_decode(input);
    if (!is_valid_utf8(decoded)) decoded = to_valid_utf8(decoded);
    domain = decoded;
  }
  // 5-6. Let asciiDomain be the result of running domain to ASCII with domain and false; if it
  // is failure, return failure.
  auto ascii_domain = domain_to_ascii(domain);
  if (!ascii_domain) return std::nullopt;
  // 7. If asciiDomain ends in a number, return the result of IPv4 parsing asciiDomain.
  if (ends_in_a_number(*ascii_domain)) {
    const auto address = parse_ipv4(*ascii_domain);
    if (!address) return std::nullopt;
    return serialize_ipv4(*address);
  }
  // 8. Return asciiDomain.
  return ascii_domain;
}

}  // namespace weburl
