#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace weburl {

// An IPv6 address as eight 16-bit pieces.
using Ipv6Address = std::array<std::uint16_t, 8>;

// The host parser: the serialized host (a domain, an IPv4 address in dotted decimal, an IPv6
// address in brackets, an opaque host, or the empty host), or none when it fails. `is_opaque`
// is true for non-special URLs.
[[nodiscard]] std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

// Domain to ASCII with beStrict false: an ASCII domain lowercased, any other through UTS #46
// ToASCII; then the forbidden domain code point check. The ASCII domain, or none when it fails.
[[nodiscard]] std::optional<std::string> domain_to_ascii(std::string_view domain);

// The ends-in-a-number checker.
bool ends_in_a_number(std::string_view input);

// The IPv4 parser: the address, or none when it fails.
[[nodiscard]] std::optional<std::uint32_t> parse_ipv4(std::string_view input);

// The IPv6 parser (input without brackets): the address, or none when it fails.
[[nodiscard]] std::optional<Ipv6Address> parse_ipv6(std::string_view input);

// The IPv4 serializer: dotted decimal.
std::string serialize_ipv4(std::uint32_t address);

// The IPv6 serializer (without brackets): lowercase hex, the first longest run of two or more
// zero pieces compressed to "::".
std::string serialize_ipv6(const Ipv6Address& address);

// Whether the code point is a forbidden host code point.
bool is_forbidden_host_code_point(char32_t c);

// Whether the code point is a forbidden domain code point.
bool is_forbidden_domain_code_point(char32_t c);

}  // namespace weburl
