#pragma once

// Canonicalization of URL pattern components through the URL parser, and "process a
// URLPatternInit".

#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "weburl/url_pattern.h"

namespace weburl::pattern {

// "Canonicalize a protocol", "... a username", and so on: the component as the URL parser
// writes it, or the error text when the parser refuses it. Empty input stays empty.
[[nodiscard]] platform::Result<std::string> canonicalize_protocol(std::string_view value);
[[nodiscard]] platform::Result<std::string> canonicalize_username(std::string_view value);
[[nodiscard]] platform::Result<std::string> canonicalize_password(std::string_view value);
[[nodiscard]] platform::Result<std::string> canonicalize_hostname(std::string_view value);
[[nodiscard]] platform::Result<std::string> canonicalize_ipv6_hostname(std::string_view value);
[[nodiscard]] platform::Result<std::string> canonicalize_port(
    std::string_view value, std::optional<std::string_view> protocol = std::nullopt);
[[nodiscard]] platform::Result<std::string> canonicalize_pathname(std::string_view value);
[[nodiscard]] platform::Result<std::string> canonicalize_opaque_pathname(std::string_view value);
[[nodiscard]] platform::Result<std::string> canonicalize_search(std::string_view value);
[[nodiscard]] platform::Result<std::string> canonicalize_hash(std::string_view value);

// Whether a dictionary is read as pattern text or as URL components.
enum class InitType { pattern, url };

// "Process a URLPatternInit": `seed` gives the starting value of every component (all absent
// for patterns, all "" for URLs). The error text when the base URL or a component is invalid.
[[nodiscard]] platform::Result<UrlPatternInit> process_url_pattern_init(const UrlPatternInit& init,
                                                                        InitType type,
                                                                        const UrlPatternInit& seed);

// "Hostname pattern is an IPv6 address".
bool hostname_pattern_is_ipv6_address(std::string_view input);

}  // namespace weburl::pattern
