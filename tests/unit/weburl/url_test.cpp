// The URL record, the parser's entry points and its state overrides. The conformance tables
// (url_conformance_test.cpp) cover the state machine case by case.
#include "weburl/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "weburl/url_parsers.h"

namespace weburl {
namespace {

// For inputs that must be valid without a base. It returns a value, so it cannot use an ASSERT
// macro, which needs a void function. A failure is recorded and the test goes on with a default
// Url.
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
  // No port is written, so the record holds null and not 443.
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
  // The comparison with "" fails for a null component, so it proves that the query is there and
  // that it is empty. The two getters below could not tell these apart.
  EXPECT_EQ(empty_query.query_record(), "");
  EXPECT_EQ(empty_query.fragment_record(), "");
  EXPECT_EQ(empty_query.search(), "");
  EXPECT_EQ(empty_query.hash(), "");
  const Url no_query = must_parse("http://x/");
  EXPECT_FALSE(no_query.query_record());
  EXPECT_FALSE(no_query.fragment_record());
  // The first keeps its "?" and "#" in href, the second has neither.
  EXPECT_NE(empty_query.href(), no_query.href());

  const Url mail = must_parse("mailto:a@b");
  EXPECT_FALSE(mail.has_host());
  // What follows "mailto:" is one opaque string, so the "@" in it does not separate credentials
  // from a host.
  EXPECT_TRUE(mail.has_opaque_path());
  EXPECT_TRUE(mail.cannot_have_username_password_port());
  const Url file = must_parse("file:///x");
  EXPECT_TRUE(file.has_host());
  // A file URL without a host name has an empty host, not a null one, yet credentials and a port
  // are still ruled out.
  EXPECT_EQ(file.host_record(), "");
  EXPECT_TRUE(file.cannot_have_username_password_port());
}

// The default depends on the scheme: 443 is dropped for https but kept for "foo", which has no
// default, and 80 is kept for https. Port 0 is a real port, so callers must test for null and not
// for zero.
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
  // An empty fragment also loses its "#", so the result is not merely the text with the fragment
  // cleared.
  EXPECT_EQ(must_parse("https://x/#").serialize(ExcludeFragment::yes), "https://x/");
}

// Resolving "c" replaces the last segment "b", drops the query and takes over the user name.
// Changing that name afterwards must not reach back into the base.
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
  // Null has two meanings here: "file" is special but has no default port, while the schemes that
  // are not special have none to know.
  std::optional<std::uint16_t> port;
};

class SchemeTest : public testing::TestWithParam<SchemeCase> {};

TEST_P(SchemeTest, KnowsSpecialSchemesAndTheirPorts) {
  EXPECT_EQ(is_special_scheme(GetParam().scheme), GetParam().special);
  EXPECT_EQ(default_port(GetParam().scheme), GetParam().port);
}

// "httpss" guards against a match on a prefix, and "" against a lookup that reads the first
// character unasked.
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

// googletest refuses an empty test name, so the row with the empty scheme gets the name "empty".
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
  // Stops the test when parsing and expectation disagree, so that neither optional below is
  // dereferenced while empty.
  ASSERT_EQ(url.has_value(), GetParam().href.has_value());
  if (url) {
    EXPECT_EQ(url->href(), *GetParam().href);
  }
}

// Each U+FFFD shows up as "%EF%BF%BD". E2 82 is the valid start of a longer sequence and gives
// one. ED cannot be followed by A0, nor F4 by 90, so there each byte stands alone and gives its
// own: three and four. Where the character lands decides the rest: paths, queries and opaque hosts
// encode it, a domain or a scheme fails. "%FF" in a domain fails in the same way, because it is
// decoded to the raw byte first.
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
    // A fresh copy for each input, so that one assignment cannot affect the next check.
    Url url = base;
    // set_href takes no base, so it must agree with the parse without one, even though the record
    // it changes holds a URL.
    EXPECT_EQ(url.set_href(input), parsed_without_base.has_value()) << input;
    // Compares whole records: on success the result of parse, on failure the value from before the
    // call.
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
  // The parser's return value, not a sign of change: "foo:" on an http URL returns true and leaves
  // the URL as it was, because a special scheme cannot become another kind.
  bool ok;
  const char* href;
};

class StateOverrideTest : public testing::TestWithParam<OverrideCase> {};

TEST_P(StateOverrideTest, ReturnsAndChangesAsTheStateSays) {
  Url url = must_parse(GetParam().start);
  // The override works on the record in place, so href has to be read after this call.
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
  // The scheme selects the encode set: https is special, so "'" becomes "%27" below. The record
  // without a scheme further down keeps it.
  dummy.set_scheme_record("https");
  // An empty query, not a null one, is what the parser itself starts from after a "?".
  dummy.set_query_record(std::string());
  ASSERT_TRUE(parse_with_state_override("a b'#c", dummy, ParseState::query));
  // Under the override "#" is data and is encoded to "%23"; it does not start a fragment.
  EXPECT_EQ(dummy.query_record(), "a%20b%27%23c");

  Url opaque_query;
  opaque_query.set_query_record(std::string());
  ASSERT_TRUE(parse_with_state_override("a b'", opaque_query, ParseState::query));
  EXPECT_EQ(opaque_query.query_record(), "a%20b'");

  Url path;
  path.set_scheme_record("https");
  // Makes the path an empty list of segments, which the path states then add to. The opaque case
  // below sets up a string instead.
  path.set_empty_path_record();
  ASSERT_TRUE(parse_with_state_override("/a/./b/../c d", path, ParseState::path_start));
  // "." adds nothing, "b" is added and removed again by "..", and "c d" is encoded, which leaves
  // "a" and "c%20d".
  EXPECT_EQ(path.pathname(), "/a/c%20d");

  Url opaque;
  opaque.set_opaque_path_record("");
  ASSERT_TRUE(parse_with_state_override("a\x01 b", opaque, ParseState::opaque_path));
  // An opaque path encodes the control character but keeps the space inside it.
  EXPECT_EQ(opaque.pathname(), "a%01 b");

  Url host;
  host.set_scheme_record("https");
  ASSERT_TRUE(
      parse_with_state_override("B\xC3\x9C"
                                "CHER.de",
                                host, ParseState::hostname));
  // The special scheme makes this a domain: the capital U+00DC is mapped to lower case before
  // Punycode, so the result equals that of the lowercase spelling.
  EXPECT_EQ(host.host_record(), "xn--bcher-kva.de");
  Url bad_host;
  bad_host.set_scheme_record("https");
  // "%20" is decoded to a space, which a domain may not contain.
  EXPECT_FALSE(parse_with_state_override("a%20b", bad_host, ParseState::hostname));

  Url port;
  port.set_scheme_record("https");
  ASSERT_TRUE(parse_with_state_override("443", port, ParseState::port));
  // The parse succeeds, but 443 is the default for https and is stored as null. Without the scheme
  // set by hand there would be no default to compare with.
  EXPECT_FALSE(port.port_number());
  // The same record is used again to show that a port can be set after it was stored as null.
  ASSERT_TRUE(parse_with_state_override("8443", port, ParseState::port));
  EXPECT_EQ(port.port_number(), 8443);

  Url user;
  user.set_username_record("a@b c");
  user.set_password_record(":");
  // The values come back encoded with the userinfo set, although they were handed over raw: "@" is
  // "%40" and the space "%20".
  EXPECT_EQ(user.username(), "a%40b%20c");
  EXPECT_EQ(user.password(), "%3A");
}

TEST(UrlSetterTest, HrefSetterFailsWithoutChange) {
  Url url = must_parse("https://x/");
  // The input is not resolved against the current URL, so a relative reference fails.
  EXPECT_FALSE(url.set_href("/relative"));
  EXPECT_EQ(url.href(), "https://x/");
  // Here the spaces at the ends are trimmed, unlike in a state override, and the scheme and host
  // are lowercased.
  EXPECT_TRUE(url.set_href(" HTTPS://Y/z "));
  EXPECT_EQ(url.href(), "https://y/z");
}

}  // namespace
}  // namespace weburl

namespace weburl {
namespace {

// The shortcut for common forms: the inputs it takes give the state machine's record; the rest
// it leaves to the state machine.
struct CommonFormCase {
  const char* name;
  const char* input;
  // A null pointer means no base, which is not the same as an empty base string.
  const char* base;
  std::optional<std::string> href;  // none: left to the state machine
};

class CommonFormTest : public testing::TestWithParam<CommonFormCase> {};

TEST_P(CommonFormTest, TakesOrLeavesTheInput) {
  const CommonFormCase& c = GetParam();
  // Holds the base for the whole test, because the pointer taken from it below is used by both
  // parsers.
  std::optional<Url> base;
  if (c.base != nullptr) base = parse(c.base);
  const Url* base_pointer = base ? &*base : nullptr;
  const auto common = parse_common_form(c.input, base_pointer);
  // A left input prints "left" and a taken one its href, so the message shows which way the
  // shortcut went wrong.
  ASSERT_EQ(common.has_value(), c.href.has_value()) << (common ? common->href() : "left");
  if (!common) return;
  EXPECT_EQ(common->href(), *c.href);
  // Equal href strings could hide differences between the records, so the whole record is compared
  // with the one the state machine builds from the same input and base.
  EXPECT_EQ(common, parse_with_state_machine(c.input, base_pointer));
}

// Has a port that is not the default, several directories, a query and a fragment, so that each
// relative row shows which parts it takes over.
constexpr const char* kBase = "https://app.velto.ir:8443/app/lessons/7/index.html?from=panel#top";

// With kBase, "../b/c?x=1" first drops "index.html", then ".." removes "7", which leaves
// "/app/lessons/b/c". "?q=2" keeps the path, "#s" keeps the path and query, and an empty input
// drops the fragment alone. "//cdn.velto.ir/f.woff2" takes just the scheme, so port 8443 is gone.
// "0080" is read as 80 and dropped as the default. In the far-in rows one bad byte late in the
// input must still make the shortcut give up; "\xC3\x28" is such a case, since 28 cannot continue
// a sequence.
const CommonFormCase kCommonForms[] = {
    {"panel", "https://app.velto.ir/app/typing?standalone=1&sv=2.5.0.18", nullptr,
     "https://app.velto.ir/app/typing?standalone=1&sv=2.5.0.18"},
    {"scheme_and_host_lowercased", "HTTPS://App.Velto.IR/A", nullptr, "https://app.velto.ir/A"},
    {"default_port_dropped", "http://h:0080/", nullptr, "http://h/"},
    {"other_port_kept", "wss://h:8443", nullptr, "wss://h:8443/"},
    {"empty_port", "ftp://h:/x", nullptr, "ftp://h/x"},
    {"no_path", "http://h?q#f", nullptr, "http://h/?q#f"},
    {"ipv4_in_any_form", "http://0x7f.1:81/", nullptr, "http://127.0.0.1:81/"},
    {"ipv6", "http://[2001:DB8::1]:8080/s", nullptr, "http://[2001:db8::1]:8080/s"},
    {"idn_host",
     "https://B\xC3\xBC"
     "cher.de/",
     nullptr, "https://xn--bcher-kva.de/"},
    {"percent_in_host", "https://a%2Eb/", nullptr, "https://a.b/"},
    {"dot_segments", "http://h/a/./b/../c/..", nullptr, "http://h/a/"},
    {"dot_segment_last", "http://h/a/.", nullptr, "http://h/a/"},
    {"double_dot_above_root", "http://h/../../a", nullptr, "http://h/a"},
    {"encoding_in_each_part", "http://h/a\"b{c}^?q'\"<>#f`<", nullptr,
     "http://h/a%22b%7Bc%7D%5E?q%27%22%3C%3E#f%60%3C"},
    {"non_ascii_in_path_and_query", "http://h/caf\xC3\xA9?q=\xC3\xA9", nullptr,
     "http://h/caf%C3%A9?q=%C3%A9"},
    {"hash_before_question_mark", "http://h/p#f?g", nullptr, "http://h/p#f?g"},
    {"relative_path", "../b/c?x=1", kBase, "https://app.velto.ir:8443/app/lessons/b/c?x=1"},
    {"relative_path_with_dots", "./a/../b", kBase, "https://app.velto.ir:8443/app/lessons/7/b"},
    {"relative_from_root", "/app/typing#top", kBase, "https://app.velto.ir:8443/app/typing#top"},
    {"relative_root_only", "/", kBase, "https://app.velto.ir:8443/"},
    {"relative_query", "?q=2", kBase, "https://app.velto.ir:8443/app/lessons/7/index.html?q=2"},
    {"relative_fragment", "#s", kBase, "https://app.velto.ir:8443/app/lessons/7/index.html?from=panel#s"},
    {"relative_empty", "", kBase, "https://app.velto.ir:8443/app/lessons/7/index.html?from=panel"},
    {"scheme_relative", "//cdn.velto.ir/f.woff2", kBase, "https://cdn.velto.ir/f.woff2"},
    {"same_scheme_with_authority", "https://other/x", kBase, "https://other/x"},
    // Left to the state machine.
    {"credentials", "https://u:p@h/", nullptr, std::nullopt},
    {"backslash", "https://h\\p", nullptr, std::nullopt},
    {"space", "https://h/a b", nullptr, std::nullopt},
    {"tab", "https://h/\ta", nullptr, std::nullopt},
    {"leading_space", " https://h/", nullptr, std::nullopt},
    {"three_slashes", "https:///h/", nullptr, std::nullopt},
    {"one_slash", "https:/h/", nullptr, std::nullopt},
    {"file", "file:///C:/a", nullptr, std::nullopt},
    {"non_special", "sc://h/a", nullptr, std::nullopt},
    {"encoded_dot_segment", "http://h/a/%2E%2e/b", nullptr, std::nullopt},
    {"bad_port", "http://h:65536/", nullptr, std::nullopt},
    {"bad_host", "http://a<b/", nullptr, std::nullopt},
    {"empty_host", "http://:80/", nullptr, std::nullopt},
    {"relative_without_base", "a/b", nullptr, std::nullopt},
    {"relative_to_opaque_base", "a", "sc:opaque", std::nullopt},
    {"relative_to_file_base", "a", "file:///x/y", std::nullopt},
    {"same_scheme_without_slashes", "https:x", kBase, std::nullopt},
    {"invalid_utf8", "http://h/\xC3", nullptr, std::nullopt},
    // The same, deep in a long input, where the scan takes many bytes at a time.
    {"space_far_in", "https://app.velto.ir/a b/long/path/to/some/lesson/page?q=1", nullptr, std::nullopt},
    {"backslash_far_in", "https://app.velto.ir/a/long/path/to/some/lesson\\page/and/more/segments/here?q=1",
     nullptr, std::nullopt},
    {"control_far_in", "https://app.velto.ir/a/long/path/to/some/lesson/page?q=1&r=\x7F\x01", nullptr,
     std::nullopt},
    {"invalid_utf8_far_in", "https://app.velto.ir/a/long/path/to/some/lesson/page?q=\xC3\x28", nullptr,
     std::nullopt},
    {"long_with_utf8", "https://app.velto.ir/a/long/path/to/some/lesson/caf\xC3\xA9?q=\xC3\xA9", nullptr,
     "https://app.velto.ir/a/long/path/to/some/lesson/caf%C3%A9?q=%C3%A9"},
};

INSTANTIATE_TEST_SUITE_P(Table, CommonFormTest, testing::ValuesIn(kCommonForms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace weburl
