// The URL record, the parser's entry points and its state overrides. The conformance tables
// (url_conformance_test.cpp) cover the state machine case by case.
#include "weburl/url.h"

#include <gtest/gtest.h>

#include <string>

namespace weburl {
namespace {

Url must_parse(std::string_view input) {
  auto url = parse(input);
  if (!url) {
    ADD_FAILURE() << "does not parse: " << input;
    return Url();
  }
  return *url;
}

TEST(UrlRecordTest, PanelAddressHasEveryComponent) {
  const Url url = must_parse("https://app.velto.ir/app/typing?standalone=1&sv=2.5.0.18");
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_TRUE(url.is_special());
  EXPECT_TRUE(url.has_host());
  EXPECT_EQ(url.host_record(), "app.velto.ir");
  EXPECT_FALSE(url.port_number());
  EXPECT_FALSE(url.has_opaque_path());
  EXPECT_EQ(url.pathname(), "/app/typing");
  EXPECT_EQ(url.query_record(), "standalone=1&sv=2.5.0.18");
  EXPECT_FALSE(url.fragment_record());
  EXPECT_EQ(url.origin(), "https://app.velto.ir");
  EXPECT_EQ(url.href(), "https://app.velto.ir/app/typing?standalone=1&sv=2.5.0.18");
}

TEST(UrlRecordTest, NullAndEmptyComponentsStayApart) {
  // The getters give "" for both; the record keeps null and empty apart, and so does href.
  const Url empty_query = must_parse("http://x/?#");
  EXPECT_EQ(empty_query.query_record(), "");
  EXPECT_EQ(empty_query.fragment_record(), "");
  EXPECT_EQ(empty_query.search(), "");
  EXPECT_EQ(empty_query.hash(), "");
  const Url no_query = must_parse("http://x/");
  EXPECT_FALSE(no_query.query_record());
  EXPECT_FALSE(no_query.fragment_record());
  EXPECT_NE(empty_query.href(), no_query.href());

  const Url mail = must_parse("mailto:a@b");
  EXPECT_FALSE(mail.has_host());
  EXPECT_TRUE(mail.has_opaque_path());
  EXPECT_TRUE(mail.cannot_have_username_password_port());
  const Url file = must_parse("file:///x");
  EXPECT_TRUE(file.has_host());
  EXPECT_EQ(file.host_record(), "");
  EXPECT_TRUE(file.cannot_have_username_password_port());
}

TEST(UrlRecordTest, PortNumberIsNullForTheDefaultPort) {
  EXPECT_FALSE(must_parse("https://x:443/").port_number());
  EXPECT_EQ(must_parse("https://x:80/").port_number(), 80);
  EXPECT_EQ(must_parse("foo://x:443/").port_number(), 443);
  EXPECT_EQ(must_parse("http://x:0/").port_number(), 0);
}

TEST(UrlRecordTest, SerializerCanLeaveOutTheFragment) {
  const Url url = must_parse("https://u:p@x:8/a?b#c");
  EXPECT_EQ(url.serialize(ExcludeFragment::yes), "https://u:p@x:8/a?b");
  EXPECT_EQ(url.serialize(ExcludeFragment::no), "https://u:p@x:8/a?b#c");
  EXPECT_EQ(must_parse("https://x/#").serialize(ExcludeFragment::yes), "https://x/");
}

TEST(UrlRecordTest, CopiesFromTheBaseAreIndependent) {
  const Url base = must_parse("http://u@example.org/a/b?q");
  auto url = parse("c", &base);
  ASSERT_TRUE(url);
  url->set_username("v");
  EXPECT_EQ(url->href(), "http://v@example.org/a/c");
  EXPECT_EQ(base.href(), "http://u@example.org/a/b?q");
}

struct SchemeCase {
  const char* scheme;
  bool special;
  std::optional<std::uint16_t> port;
};

class SchemeTest : public testing::TestWithParam<SchemeCase> {};

TEST_P(SchemeTest, KnowsSpecialSchemesAndTheirPorts) {
  EXPECT_EQ(is_special_scheme(GetParam().scheme), GetParam().special);
  EXPECT_EQ(default_port(GetParam().scheme), GetParam().port);
}

const SchemeCase kSchemes[] = {
    {"http", true, 80},
    {"https", true, 443},
    {"ws", true, 80},
    {"wss", true, 443},
    {"ftp", true, 21},
    {"file", true, std::nullopt},
    {"HTTP", false, std::nullopt},
    {"blob", false, std::nullopt},
    {"", false, std::nullopt},
    {"httpss", false, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Table, SchemeTest, testing::ValuesIn(kSchemes), [](const auto& info) {
  return std::string(info.param.scheme).empty() ? std::string("empty") : std::string(info.param.scheme);
});

// Ill-formed UTF-8 is read as U+FFFD per maximal subpart, as a browser reads it.
struct Utf8Case {
  const char* name;
  std::string input;
  std::optional<std::string> href;
};

class InvalidUtf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(InvalidUtf8Test, BecomesReplacementCharacters) {
  const auto url = parse(GetParam().input);
  ASSERT_EQ(url.has_value(), GetParam().href.has_value());
  if (url) {
    EXPECT_EQ(url->href(), *GetParam().href);
  }
}

const Utf8Case kUtf8Cases[] = {
    {"lone_continuation", "http://x/\x80", "http://x/%EF%BF%BD"},
    {"overlong_slash", "http://x/\xC0\xAF", "http://x/%EF%BF%BD%EF%BF%BD"},
    {"surrogate", "http://x/\xED\xA0\x80", "http://x/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
    {"truncated_at_end", "http://x/a\xE2\x82", "http://x/a%EF%BF%BD"},
    {"truncated_before_ascii", "http://x/\xE2\x82z", "http://x/%EF%BF%BDz"},
    {"above_unicode", "http://x/\xF4\x90\x80\x80", "http://x/%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
    {"valid_four_bytes", "http://x/\xF0\x9F\x98\x80", "http://x/%F0%9F%98%80"},
    {"in_query", "http://x/?\xFF", "http://x/?%EF%BF%BD"},
    {"in_opaque_path", "sc:\xFE", "sc:%EF%BF%BD"},
    {"in_domain", "http://a\xFF.com/", std::nullopt},
    {"in_opaque_host", "sc://a\xFF/", "sc://a%EF%BF%BD/"},
    {"in_scheme", "h\xFFttp://x/", std::nullopt},
    {"percent_encoded_in_domain", "http://a%FF.com/", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Table, InvalidUtf8Test, testing::ValuesIn(kUtf8Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UrlEntryPointsTest, ParseCanParseAndSetHrefAgree) {
  const Url base = must_parse("http://example.org/a/b");
  for (std::string_view input :
       {"https://app.velto.ir/x", "x", "//h/", "http://[::1", "", "mailto:z", "file:"}) {
    const auto parsed = parse(input, &base);
    EXPECT_EQ(can_parse(input, &base), parsed.has_value()) << input;
    const auto parsed_without_base = parse(input);
    Url url = base;
    EXPECT_EQ(url.set_href(input), parsed_without_base.has_value()) << input;
    EXPECT_EQ(url, parsed_without_base ? *parsed_without_base : base) << input;
  }
}

// Each state override: the start URL, the input, whether the parser returns failure, and the
// href after (a failed override changes nothing in these cases).
struct OverrideCase {
  const char* name;
  const char* start;
  const char* input;
  ParseState state;
  bool ok;
  const char* href;
};

class StateOverrideTest : public testing::TestWithParam<OverrideCase> {};

TEST_P(StateOverrideTest, ReturnsAndChangesAsTheStateSays) {
  Url url = must_parse(GetParam().start);
  EXPECT_EQ(parse_with_state_override(GetParam().input, url, GetParam().state), GetParam().ok);
  EXPECT_EQ(url.href(), GetParam().href);
}

const OverrideCase kOverrides[] = {
    {"scheme_changes", "http://x/", "wss:", ParseState::scheme_start, true, "wss://x/"},
    {"scheme_drops_default_port", "http://x:443/", "https:", ParseState::scheme_start, true, "https://x/"},
    {"scheme_special_to_other_returns", "http://x/", "foo:", ParseState::scheme_start, true, "http://x/"},
    {"scheme_not_alpha_fails", "http://x/", "1:", ParseState::scheme_start, false, "http://x/"},
    {"scheme_bad_code_point_fails", "http://x/", "ht tp:", ParseState::scheme_start, false, "http://x/"},
    {"scheme_without_colon_fails", "http://x/", "https", ParseState::scheme_start, false, "http://x/"},
    {"host_with_port", "http://x/", "y:81", ParseState::host, true, "http://y:81/"},
    {"host_keeps_port", "http://x:81/", "y", ParseState::host, true, "http://y:81/"},
    {"host_empty_special_fails", "http://x/", "", ParseState::host, false, "http://x/"},
    {"host_bad_fails", "http://x/", "a b", ParseState::host, false, "http://x/"},
    {"host_tab_removed", "http://x/", "y\t.com", ParseState::host, true, "http://y.com/"},
    {"host_not_trimmed", "http://x/", " y", ParseState::host, false, "http://x/"},
    {"hostname_with_colon_fails", "http://x/", "y:81", ParseState::hostname, false, "http://x/"},
    {"hostname_sets", "http://x:81/", "Y.COM", ParseState::hostname, true, "http://y.com:81/"},
    {"hostname_file_localhost", "file://x/p", "localhost", ParseState::hostname, true, "file:///p"},
    {"hostname_opaque_empty", "sc://x/p", "", ParseState::hostname, true, "sc:///p"},
    {"hostname_opaque_empty_with_port_fails", "sc://x:1/p", "", ParseState::hostname, false, "sc://x:1/p"},
    {"port_sets", "http://x/", "81", ParseState::port, true, "http://x:81/"},
    {"port_default_is_null", "http://x:81/", "80", ParseState::port, true, "http://x/"},
    {"port_stops_at_non_digit", "http://x/", "81z", ParseState::port, true, "http://x:81/"},
    {"port_no_digits_fails", "http://x/", "z", ParseState::port, false, "http://x/"},
    {"port_too_big_fails", "http://x/", "65536", ParseState::port, false, "http://x/"},
    {"path_start_special", "http://x/a", "b/../c", ParseState::path_start, true, "http://x/a/c"},
    {"fragment_appends", "http://x/#f", "a b", ParseState::fragment, true, "http://x/#fa%20b"},
};

INSTANTIATE_TEST_SUITE_P(Table, StateOverrideTest, testing::ValuesIn(kOverrides),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StateOverrideRecordTest, CanonicalizesIntoAHandBuiltRecord) {
  // What URL pattern canonicalization does: set a record up by hand, then parse one component
  // into it.
  Url dummy;
  dummy.set_scheme_record("https");
  dummy.set_query_record(std::string());
  ASSERT_TRUE(parse_with_state_override("a b'#c", dummy, ParseState::query));
  EXPECT_EQ(dummy.query_record(), "a%20b%27%23c");

  Url opaque_query;
  opaque_query.set_query_record(std::string());
  ASSERT_TRUE(parse_with_state_override("a b'", opaque_query, ParseState::query));
  EXPECT_EQ(opaque_query.query_record(), "a%20b'");

  Url path;
  path.set_scheme_record("https");
  path.set_empty_path_record();
  ASSERT_TRUE(parse_with_state_override("/a/./b/../c d", path, ParseState::path_start));
  EXPECT_EQ(path.pathname(), "/a/c%20d");

  Url opaque;
  opaque.set_opaque_path_record("");
  ASSERT_TRUE(parse_with_state_override("a\x01 b", opaque, ParseState::opaque_path));
  EXPECT_EQ(opaque.pathname(), "a%01 b");

  Url host;
  host.set_scheme_record("https");
  ASSERT_TRUE(
      parse_with_state_override("B\xC3\x9C"
                                "CHER.de",
                                host, ParseState::hostname));
  EXPECT_EQ(host.host_record(), "xn--bcher-kva.de");
  Url bad_host;
  bad_host.set_scheme_record("https");
  EXPECT_FALSE(parse_with_state_override("a%20b", bad_host, ParseState::hostname));

  Url port;
  port.set_scheme_record("https");
  ASSERT_TRUE(parse_with_state_override("443", port, ParseState::port));
  EXPECT_FALSE(port.port_number());
  ASSERT_TRUE(parse_with_state_override("8443", port, ParseState::port));
  EXPECT_EQ(port.port_number(), 8443);

  Url user;
  user.set_username_record("a@b c");
  user.set_password_record(":");
  EXPECT_EQ(user.username(), "a%40b%20c");
  EXPECT_EQ(user.password(), "%3A");
}

TEST(UrlSetterTest, HrefSetterFailsWithoutChange) {
  Url url = must_parse("https://x/");
  EXPECT_FALSE(url.set_href("/relative"));
  EXPECT_EQ(url.href(), "https://x/");
  EXPECT_TRUE(url.set_href(" HTTPS://Y/z "));
  EXPECT_EQ(url.href(), "https://y/z");
}

}  // namespace
}  // namespace weburl
