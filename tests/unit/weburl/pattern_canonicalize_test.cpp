/*
 * Checks how single URL components are canonicalized and how process_url_pattern_init turns a
 * whole UrlPatternInit into a processed one. The component functions are reached through one
 * function pointer type, so a single table of inputs and outputs drives them, with small wrappers
 * adapting the port function. The ProcessInit tests fill some members, run the pattern or url
 * type, and compare what comes out, including members inherited from a base URL. The table only
 * notes that bad input is refused, while the last ProcessInit test also pins the error text.
 */
#include "weburl/pattern_canonicalize.h"

#include <gtest/gtest.h>

#include <string>

namespace weburl::pattern {
namespace {

using Canonicalize = platform::Result<std::string> (*)(std::string_view);

// The table stores pointers to functions with one argument, while canonicalize_port can also be
// told a scheme. Without a scheme there is no default port to drop.
platform::Result<std::string> port_without_protocol(std::string_view value) {
  return canonicalize_port(value);
}
// Fixes the scheme to https, so "443" comes out empty as the default port and "8443" stays.
platform::Result<std::string> port_of_https(std::string_view value) {
  return canonicalize_port(value, "https");
}

// The name becomes part of the generated test name, so it must be unique in the table and hold
// only letters, digits and underscores.
struct CanonicalizeCase {
  const char* name;
  Canonicalize canonicalize;
  const char* input;
  const char* output;  // nullptr: refused
};

class CanonicalizeTest : public testing::TestWithParam<CanonicalizeCase> {};

TEST_P(CanonicalizeTest, WritesComponentAsTheUrlParserDoes) {
  const CanonicalizeCase& c = GetParam();
  auto result = c.canonicalize(c.input);
  // A null output asks for a refusal, which differs from "", a success with empty text. The
  // message dereferences the result only when the expectation has failed, which is just when a
  // value exists.
  if (!c.output) {
    EXPECT_FALSE(result) << *result;
    return;
  }
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, c.output);
}

// A hex escape swallows every hex digit after it, so text following \xA9 must not start with 0-9
// or a-f; the cases use a dot or a space there. In "0x7f.1" the first part is 127 and the last one
// fills the remaining three bytes, giving 127.0.0.1.
const CanonicalizeCase kCanonicalizeCases[] = {
    {"protocol_lower_cased", canonicalize_protocol, "HTTPS", "https"},
    {"protocol_with_plus_and_dot", canonicalize_protocol, "web+app.v1", "web+app.v1"},
    {"protocol_with_space", canonicalize_protocol, "ht tp", nullptr},
    {"protocol_starting_with_digit", canonicalize_protocol, "1http", nullptr},
    {"protocol_empty_stays_empty", canonicalize_protocol, "", ""},
    {"username_percent_encoded", canonicalize_username, "us er@:", "us%20er%40%3A"},
    {"username_keeps_existing_escapes", canonicalize_username, "caf%C3%A9", "caf%C3%A9"},
    {"password_percent_encoded", canonicalize_password, "p/w", "p%2Fw"},
    {"hostname_lower_cased", canonicalize_hostname, "App.VELTO.ir", "app.velto.ir"},
    {"hostname_to_punycode", canonicalize_hostname, "caf\xC3\xA9.ir", "xn--caf-dma.ir"},
    {"hostname_ipv4_normalized", canonicalize_hostname, "0x7f.1", "127.0.0.1"},
    {"hostname_stops_at_path", canonicalize_hostname, "velto.ir/app", "velto.ir"},
    {"hostname_with_space", canonicalize_hostname, "bad host", nullptr},
    {"hostname_with_caret", canonicalize_hostname, "bad^host", nullptr},
    {"hostname_with_port", canonicalize_hostname, "velto.ir:8080", nullptr},
    {"ipv6_lower_cased", canonicalize_ipv6_hostname, "[::AB:1]", "[::ab:1]"},
    {"ipv6_non_hex", canonicalize_ipv6_hostname, "[::xy]", nullptr},
    {"port_digits", port_without_protocol, "8080", "8080"},
    {"port_leading_zeros", port_without_protocol, "008080", "8080"},
    {"port_default_of_scheme_dropped", port_of_https, "443", ""},
    {"port_other_than_default_kept", port_of_https, "8443", "8443"},
    {"port_out_of_range", port_without_protocol, "65536", nullptr},
    {"port_not_a_number", port_without_protocol, "http", nullptr},
    {"pathname_dot_segments_resolved", canonicalize_pathname, "/a/./b/../c", "/a/c"},
    {"pathname_encoded", canonicalize_pathname, "/caf\xC3\xA9 x", "/caf%C3%A9%20x"},
    {"pathname_relative_kept_relative", canonicalize_pathname, "a b/c", "a%20b/c"},
    {"pathname_backslash_becomes_slash", canonicalize_pathname, "/a\\b", "/a/b"},
    {"opaque_pathname_keeps_spaces", canonicalize_opaque_pathname, "var x = 1;", "var x = 1;"},
    {"opaque_pathname_encodes_controls", canonicalize_opaque_pathname, "a\x01", "a%01"},
    {"search_encoded", canonicalize_search, "q=caf\xC3\xA9 x", "q=caf%C3%A9%20x"},
    {"search_encodes_hash_sign", canonicalize_search, "a#b", "a%23b"},
    {"hash_encoded", canonicalize_hash, "x y`", "x%20y%60"},
};

INSTANTIATE_TEST_SUITE_P(Canonicalize, CanonicalizeTest, testing::ValuesIn(kCanonicalizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The check goes by how the pattern text begins: a bracket, alone or behind an opening brace or a
// backslash. A lone "[" is too short, and a brace without a bracket does not count.
TEST(Canonicalize, HostnamePatternIsIpv6Address) {
  EXPECT_TRUE(hostname_pattern_is_ipv6_address("[::1]"));
  EXPECT_TRUE(hostname_pattern_is_ipv6_address("{[::1]}"));
  EXPECT_TRUE(hostname_pattern_is_ipv6_address("\\[::1]"));
  EXPECT_FALSE(hostname_pattern_is_ipv6_address("["));
  EXPECT_FALSE(hostname_pattern_is_ipv6_address("velto.ir"));
  EXPECT_FALSE(hostname_pattern_is_ipv6_address("{velto}.ir"));
}

// The pattern type removes the ":", "?" and "#" delimiters but leaves upper case and the space
// untouched, since the text is still a pattern.
TEST(ProcessInit, PatternTypeKeepsTextAndStripsDelimiters) {
  UrlPatternInit init;
  init.protocol = "HTTPS:";
  init.hostname = "App.velto.ir";
  init.search = "?a b";
  init.hash = "#x";
  auto processed = process_url_pattern_init(init, InitType::pattern, {});
  ASSERT_TRUE(processed) << processed.error();
  EXPECT_EQ(processed->protocol, "HTTPS");
  EXPECT_EQ(processed->hostname, "App.velto.ir");
  EXPECT_EQ(processed->search, "a b");
  EXPECT_EQ(processed->hash, "x");
  // A member that was not given stays unset instead of turning into an empty string.
  EXPECT_EQ(processed->pathname, std::nullopt);
}

TEST(ProcessInit, UrlTypeCanonicalizesEveryComponent) {
  UrlPatternInit init;
  init.protocol = "HTTPS:";
  init.hostname = "App.velto.ir";
  init.port = "443";
  init.pathname = "/a/../b c";
  init.search = "?a b";
  // Starting values for the eight components, with the base URL unset. They are why the hash,
  // which init leaves out, ends up as "" below and not as nullopt.
  const UrlPatternInit empty{"", "", "", "", "", "", "", "", std::nullopt};
  auto processed = process_url_pattern_init(init, InitType::url, empty);
  ASSERT_TRUE(processed) << processed.error();
  EXPECT_EQ(processed->protocol, "https");
  EXPECT_EQ(processed->hostname, "app.velto.ir");
  // The port is judged together with the protocol: 443 is the default of https and vanishes.
  EXPECT_EQ(processed->port, "");
  EXPECT_EQ(processed->pathname, "/b%20c");
  EXPECT_EQ(processed->search, "a%20b");
  EXPECT_EQ(processed->hash, "");
}

// The base URL is literal text, so characters that are pattern syntax get a backslash when
// inherited: "/a/+/(b)" becomes /a/\+/\(b\), and "q=*" becomes q=\*. The hash comes from init
// itself.
TEST(ProcessInit, BaseUrlTextIsEscapedForPatterns) {
  UrlPatternInit init;
  init.hash = "h";
  init.base_url = "https://velto.ir/a/+/(b)?q=*";
  auto processed = process_url_pattern_init(init, InitType::pattern, {});
  ASSERT_TRUE(processed) << processed.error();
  EXPECT_EQ(processed->pathname, "/a/\\+/\\(b\\)");
  EXPECT_EQ(processed->search, "q=\\*");
  EXPECT_EQ(processed->hash, "h");
  // The pattern type does not inherit credentials; the url type does, as the next test shows.
  EXPECT_EQ(processed->username, std::nullopt);
}

TEST(ProcessInit, UrlTypeTakesCredentialsFromBase) {
  UrlPatternInit init;
  init.pathname = "x";
  init.base_url = "https://u:p@velto.ir/dir/file";
  const UrlPatternInit empty{"", "", "", "", "", "", "", "", std::nullopt};
  auto processed = process_url_pattern_init(init, InitType::url, empty);
  ASSERT_TRUE(processed) << processed.error();
  EXPECT_EQ(processed->username, "u");
  EXPECT_EQ(processed->password, "p");
  // A relative path replaces what follows the last slash of the base path: "/dir/file" gives
  // "/dir/", then "x" is appended.
  EXPECT_EQ(processed->pathname, "/dir/x");
}

TEST(ProcessInit, RefusesInvalidBaseAndComponents) {
  UrlPatternInit bad_base;
  bad_base.base_url = "relative/only";
  auto base = process_url_pattern_init(bad_base, InitType::pattern, {});
  ASSERT_FALSE(base);
  EXPECT_EQ(base.error(), "invalid URL pattern: invalid base URL \"relative/only\"");

  // The value is above 65535, the largest port. The message quotes the port as it was given.
  UrlPatternInit bad_port;
  bad_port.protocol = "https";
  bad_port.port = "99999";
  const UrlPatternInit empty{"", "", "", "", "", "", "", "", std::nullopt};
  auto port = process_url_pattern_init(bad_port, InitType::url, empty);
  ASSERT_FALSE(port);
  EXPECT_EQ(port.error(), "invalid URL pattern: invalid port \"99999\"");
}

}  // namespace
}  // namespace weburl::pattern
