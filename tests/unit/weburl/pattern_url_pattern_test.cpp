/*
 * Exercises UrlPattern from creation to match results. Patterns are built from a constructor
 * string, with or without a base URL, or from a UrlPatternInit dictionary; then test and exec are
 * run on URL strings and dictionaries. The checks cover the canonical text of each component, the
 * groups exec reports, the error text of refused patterns, and copies used from several threads.
 * An input that cannot be parsed simply does not match, whereas a pattern that cannot be parsed
 * gives an error.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "weburl/url_pattern.h"

namespace weburl {
namespace {

// Builds a pattern that the test expects to be valid. It uses EXPECT because a fatal assertion
// cannot be used in a function that returns a value.
UrlPattern compile(std::string_view text, std::optional<std::string_view> base = std::nullopt,
                   UrlPatternOptions options = {}) {
  auto pattern = UrlPattern::create(text, base, options);
  EXPECT_TRUE(pattern) << text << ": " << pattern.error();
  // After a failure the caller still gets a usable object, a pattern for a host under the reserved
  // .invalid domain, so the test goes on to its own checks instead of dereferencing an error.
  return pattern ? *pattern : *UrlPattern::create("https://never.invalid");
}

struct OriginCase {
  const char* name;
  const char* pattern;
  const char* input;
  // False also covers inputs that are no URL at all, since test reports those as no match.
  bool matches;
};

class PageOriginTest : public testing::TestWithParam<OriginCase> {};

// The permission check matches page addresses against scheme-and-host patterns like these.
TEST_P(PageOriginTest, MatchesPageAddress) {
  const OriginCase& c = GetParam();
  const UrlPattern pattern = compile(c.pattern);
  EXPECT_EQ(pattern.test(c.input), c.matches) << c.pattern << " against " << c.input;
}

const OriginCase kOriginCases[] = {
    {"app_origin_root", "https://app.velto.ir", "https://app.velto.ir/", true},
    {"app_origin_with_path_query_fragment", "https://app.velto.ir",
     "https://app.velto.ir/app/typing?standalone=1&sv=2.5.0.18#top", true},
    {"app_origin_default_port_written_out", "https://app.velto.ir", "https://app.velto.ir:443/x", true},
    {"app_origin_other_port", "https://app.velto.ir", "https://app.velto.ir:8443/", false},
    {"app_origin_http", "https://app.velto.ir", "http://app.velto.ir/", false},
    {"app_origin_upper_case_host", "https://app.velto.ir", "https://APP.Velto.IR/App", true},
    {"app_origin_other_subdomain", "https://app.velto.ir", "https://meko.velto.ir/", false},
    {"app_origin_with_credentials", "https://app.velto.ir", "https://user:pw@app.velto.ir/", true},
    {"subdomain_any_path", "https://*.velto.ir", "https://app.velto.ir/app/typing?x=1#y", true},
    {"subdomain_nested", "https://*.velto.ir", "https://a.b.velto.ir/", true},
    {"subdomain_upper_case_host", "https://*.velto.ir", "https://MEKO.VELTO.IR/", true},
    {"subdomain_trailing_dot_host", "https://*.velto.ir", "https://app.velto.ir./", false},
    {"subdomain_bare_domain", "https://*.velto.ir", "https://velto.ir/", false},
    {"subdomain_http", "https://*.velto.ir", "http://app.velto.ir/", false},
    {"subdomain_in_query_of_other_host", "https://*.velto.ir", "https://evil.com/?x=app.velto.ir", false},
    {"subdomain_in_path_of_other_host", "https://*.velto.ir", "https://evil.com/app.velto.ir", false},
    {"subdomain_as_prefix_of_other_host", "https://*.velto.ir", "https://app.velto.ir.evil.com/", false},
    {"subdomain_suffix_without_dot", "https://*.velto.ir", "https://evilvelto.ir/", false},
    {"subdomain_in_userinfo", "https://*.velto.ir", "https://app.velto.ir@evil.com/", false},
    {"subdomain_other_port", "https://*.velto.ir", "https://app.velto.ir:444/", false},
    {"subdomain_punycode_host", "https://*.velto.ir", "https://\xD8\xA8.velto.ir/", true},
    {"explicit_port_matches", "https://app.velto.localhost:8443", "https://app.velto.localhost:8443/a", true},
    {"explicit_port_refuses_default", "https://app.velto.localhost:8443", "https://app.velto.localhost/a",
     false},
    {"unparsable_input", "https://*.velto.ir", "https://app.velto.ir:99999/", false},
    {"not_a_url", "https://*.velto.ir", "app.velto.ir", false},
};

INSTANTIATE_TEST_SUITE_P(UrlPattern, PageOriginTest, testing::ValuesIn(kOriginCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The hostname is the last component the string gives, so those after it become "*". The port is
// the exception: it is empty, which stands for the default port and not for any port. Username and
// password stay "*", so an address with credentials still matches.
TEST(UrlPattern, ConstructorStringGivesComponentPatterns) {
  const UrlPattern pattern = compile("https://*.velto.ir");
  EXPECT_EQ(pattern.protocol(), "https");
  EXPECT_EQ(pattern.username(), "*");
  EXPECT_EQ(pattern.password(), "*");
  EXPECT_EQ(pattern.hostname(), "*.velto.ir");
  EXPECT_EQ(pattern.port(), "");
  EXPECT_EQ(pattern.pathname(), "*");
  EXPECT_EQ(pattern.search(), "*");
  EXPECT_EQ(pattern.hash(), "*");
}

TEST(UrlPattern, CanonicalizesComponentPatterns) {
  // The "?" follows a plain "/" and not the group, so it starts the search part. Placed directly
  // after ":name" it would make the group optional.
  const UrlPattern pattern = compile("HTTPS://App.VELTO.ir:443/caf\xC3\xA9/:name/?q=a b#x y");
  EXPECT_EQ(pattern.protocol(), "https");
  EXPECT_EQ(pattern.hostname(), "app.velto.ir");
  // "HTTPS" as written is no special scheme, so its 443 is not dropped as the default port.
  EXPECT_EQ(pattern.port(), "443");
  // The two UTF-8 bytes of "é" are percent-encoded one by one, while ":name" is pattern syntax and
  // passes through unchanged.
  EXPECT_EQ(pattern.pathname(), "/caf%C3%A9/:name/");
  EXPECT_EQ(pattern.search(), "q=a%20b");
  EXPECT_EQ(pattern.hash(), "x%20y");
}

TEST(UrlPattern, ExecGivesInputsAndGroups) {
  const UrlPattern pattern = compile("https://:sub.velto.ir/:section/*");
  // ":section" stops at the next slash and takes "app"; "*" takes all that is left, slash
  // included. Groups without a name are numbered from 0 in each component separately, so pathname,
  // search and hash all have a "0" of their own.
  const auto result = pattern.exec("https://app.velto.ir/app/typing/lesson?x=1");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->inputs, std::vector<std::string>{"https://app.velto.ir/app/typing/lesson?x=1"});
  // Set only when the input was a dictionary; a string input is listed in inputs instead.
  EXPECT_FALSE(result->init_input);
  EXPECT_EQ(result->protocol, (UrlPatternComponentResult{"https", {}}));
  EXPECT_EQ(result->hostname, (UrlPatternComponentResult{"app.velto.ir", {{"sub", "app"}}}));
  EXPECT_EQ(result->pathname,
            (UrlPatternComponentResult{"/app/typing/lesson", {{"section", "app"}, {"0", "typing/lesson"}}}));
  EXPECT_EQ(result->search, (UrlPatternComponentResult{"x=1", {{"0", "x=1"}}}));
  // The URL has no fragment, yet the wildcard matched the empty string, so its group is "" and not
  // absent.
  EXPECT_EQ(result->hash, (UrlPatternComponentResult{"", {{"0", ""}}}));
}

TEST(UrlPattern, OptionalGroupThatTookNoPartIsAbsent) {
  const UrlPattern pattern = compile("https://velto.ir/app/:name?");
  // The slash before ":name?" belongs to the optional group, so "/app" matches without a trailing
  // slash.
  const auto result = pattern.exec("https://velto.ir/app");
  ASSERT_TRUE(result);
  // The key must be there even though the group took no part: at() throws for a missing name.
  EXPECT_EQ(result->pathname.groups.at("name"), std::nullopt);
}

TEST(UrlPattern, NamedGroupInsideCustomRegexpKeepsLaterGroupsInPlace) {
  // The expression of ":a" holds a capturing group of its own, so the compiled path has three
  // captures, "xy", "x" and "second". Handing them out one per pattern group would give "b" the
  // value "x"; the inner capture has to be skipped, and it does not appear in the result.
  const UrlPattern pattern = compile("https://velto.ir/:a((?<inner>x)y)/:b");
  const auto result = pattern.exec("https://velto.ir/xy/second");
  ASSERT_TRUE(result);
  const std::map<std::string, std::optional<std::string>> expected = {{"a", "xy"}, {"b", "second"}};
  EXPECT_EQ(result->pathname.groups, expected);
}

TEST(UrlPattern, RelativePatternAndInputTakeBaseUrl) {
  // Scheme and host come from the base, but its "?x#y" does not: the parts after the given path
  // become "*".
  const UrlPattern pattern = compile("/app/:panel", "https://app.velto.ir/other?x#y");
  EXPECT_EQ(pattern.protocol(), "https");
  EXPECT_EQ(pattern.hostname(), "app.velto.ir");
  EXPECT_EQ(pattern.search(), "*");
  EXPECT_TRUE(pattern.test("https://app.velto.ir/app/typing?any#thing"));
  EXPECT_FALSE(pattern.test("https://meko.velto.ir/app/typing"));

  EXPECT_TRUE(pattern.test("typing", "https://app.velto.ir/app/"));
  // Resolving drops the last segment of "/x/y", ".." then leaves "/", and the path becomes
  // "/app/typing".
  const auto result = pattern.exec("../app/typing", "https://app.velto.ir/x/y");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->inputs, (std::vector<std::string>{"../app/typing", "https://app.velto.ir/x/y"}));
  EXPECT_EQ(result->pathname.groups.at("panel"), "typing");
  // A base that does not parse makes the input unmatchable, although the path alone would fit.
  EXPECT_FALSE(pattern.test("/app/typing", "not a url"));
}

TEST(UrlPattern, DictionaryPatternAndInput) {
  UrlPatternInit init;
  init.pathname = "/app/:panel";
  init.search = "?standalone=1";
  auto pattern = UrlPattern::create(init);
  ASSERT_TRUE(pattern) << pattern.error();
  // A component left out of a dictionary matches anything. With no base URL this includes the
  // scheme and the host.
  EXPECT_EQ(pattern->protocol(), "*");
  // The leading "?" is a separator and is dropped, so the pattern accepts a search given without
  // it, as in the input below.
  EXPECT_EQ(pattern->search(), "standalone=1");

  UrlPatternInit input;
  input.pathname = "/app/typing";
  input.search = "standalone=1";
  const auto result = pattern->exec(input);
  ASSERT_TRUE(result);
  // For a dictionary input the strings list stays empty and the dictionary itself comes back in
  // init_input.
  EXPECT_TRUE(result->inputs.empty());
  EXPECT_EQ(result->init_input, input);
  EXPECT_EQ(result->pathname.groups.at("panel"), "typing");

  input.search = "standalone=2";
  EXPECT_FALSE(pattern->test(input));
  // A dictionary input is canonicalized like a URL: "." segments go, the port is checked.
  UrlPatternInit dotted;
  dotted.pathname = "/app/x/../typing";
  dotted.search = "standalone=1";
  EXPECT_TRUE(pattern->test(dotted));
  // The pattern's port is "*", yet the input fails, because a component that cannot be
  // canonicalized ends the match before any comparison.
  dotted.port = "not-a-port";
  EXPECT_FALSE(pattern->test(dotted));
}

TEST(UrlPattern, DictionaryBaseUrlFillsComponentsUpToTheFirstGivenOne) {
  UrlPatternInit init;
  // A path without a leading slash is resolved against the directory of the base path:
  // "/app/typing" gives "/app/", hence "/app/panel" below.
  init.pathname = "panel";
  init.base_url = "https://user:pw@app.velto.ir:8443/app/typing?q#h";
  auto pattern = UrlPattern::create(init);
  ASSERT_TRUE(pattern) << pattern.error();
  EXPECT_EQ(pattern->protocol(), "https");
  // The base has credentials, but they are not carried into a pattern; requiring them would make
  // it refuse ordinary addresses.
  EXPECT_EQ(pattern->username(), "*");
  EXPECT_EQ(pattern->password(), "*");
  EXPECT_EQ(pattern->hostname(), "app.velto.ir");
  EXPECT_EQ(pattern->port(), "8443");
  EXPECT_EQ(pattern->pathname(), "/app/panel");
  EXPECT_EQ(pattern->search(), "*");
  EXPECT_EQ(pattern->hash(), "*");
}

TEST(UrlPattern, IgnoreCaseCoversPathSearchAndHashOnly) {
  // Path, search and fragment each differ in case from the input below, so leaving the option out
  // of one of them would fail the test.
  const UrlPattern pattern = compile("https://velto.ir/App?Q=1#Top", std::nullopt, {.ignore_case = true});
  EXPECT_TRUE(pattern.test("https://velto.ir/aPP?q=1#TOP"));
  const UrlPattern strict = compile("https://velto.ir/App?Q=1#Top");
  EXPECT_FALSE(strict.test("https://velto.ir/aPP?q=1#TOP"));
  EXPECT_TRUE(strict.test("https://velto.ir/App?Q=1#Top"));
  // Usernames keep their case either way.
  const UrlPattern user = compile("https://Bob@velto.ir", std::nullopt, {.ignore_case = true});
  EXPECT_FALSE(user.test("https://bob@velto.ir/"));
  EXPECT_TRUE(user.test("https://Bob@velto.ir/"));
}

// Named segments and "*" compile to regular expressions too, but only a group whose expression the
// pattern itself supplies counts, whether it has a name, like ":id(\d+)", or none, like
// "(app|meko)".
TEST(UrlPattern, HasRegexpGroupsOnlyForCustomRegexps) {
  EXPECT_FALSE(compile("https://*.velto.ir/:a/*").has_regexp_groups());
  EXPECT_TRUE(compile("https://velto.ir/:id(\\d+)").has_regexp_groups());
  EXPECT_TRUE(compile("https://(app|meko).velto.ir").has_regexp_groups());
  // "(.*)" is the full wildcard itself, not a custom group.
  EXPECT_FALSE(compile("https://velto.ir/(.*)").has_regexp_groups());
}

TEST(UrlPattern, HostileCustomGroupEndsWithoutMatch) {
  // The nested groups are non-capturing because the tokenizer refuses plain capturing groups
  // inside a custom expression. Forty letters without a "b" would otherwise take exponential time.
  const UrlPattern pattern = compile("https://velto.ir/:x((?:(?:a+)+)+b)");
  EXPECT_FALSE(pattern.test("https://velto.ir/" + std::string(40, 'a')));
  EXPECT_FALSE(pattern.exec("https://velto.ir/" + std::string(40, 'a')));
  EXPECT_TRUE(pattern.test("https://velto.ir/aab"));
}

TEST(UrlPattern, OpaquePathPatternsMatchNonSpecialUrls) {
  // The backslash keeps ":text" from being read as a named group. The escaped colon still ends the
  // scheme, as the protocol check shows.
  const UrlPattern pattern = compile("data\\:text/plain,:rest");
  EXPECT_EQ(pattern.protocol(), "data");
  EXPECT_EQ(pattern.pathname(), "text/plain,:rest");
  EXPECT_TRUE(pattern.test("data:text/plain,hello"));
  EXPECT_FALSE(pattern.test("data:text/html,hello"));
}

TEST(UrlPattern, InvalidInputBytesAreReplacedNotTrusted) {
  // A lone continuation byte becomes U+FFFD and is percent-encoded like any other code point.
  const UrlPattern pattern = compile("https://velto.ir/a\x80");
  EXPECT_EQ(pattern.pathname(), "/a%EF%BF%BD");
  // The pattern must match both a properly encoded U+FFFD and the same broken byte, because input
  // goes through the same replacement as the pattern.
  EXPECT_TRUE(pattern.test("https://velto.ir/a\xEF\xBF\xBD"));
  EXPECT_TRUE(pattern.test("https://velto.ir/a\x80"));
}

struct InvalidCase {
  const char* name;
  const char* pattern;
  // Null means that no base is given. An empty string is a base that was given and is invalid,
  // with an error of its own.
  const char* base;
  const char* error;
};

class InvalidPatternTest : public testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidPatternTest, IsRefusedWithReason) {
  const InvalidCase& c = GetParam();
  // The null check has to come first, since building a string_view from a null pointer is
  // undefined.
  auto pattern =
      UrlPattern::create(c.pattern, c.base ? std::optional<std::string_view>(c.base) : std::nullopt);
  ASSERT_FALSE(pattern);
  EXPECT_EQ(pattern.error(), c.error);
}

const InvalidCase kInvalidCases[] = {
    {"relative_without_base", "/app/*", nullptr, "invalid URL pattern: a relative pattern needs a base URL"},
    {"host_only_without_scheme", "velto.ir/app", nullptr,
     "invalid URL pattern: a relative pattern needs a base URL"},
    {"invalid_base", "/app/*", "not a url", "invalid URL pattern: invalid base URL \"not a url\""},
    {"empty_base", "/app/*", "", "invalid URL pattern: invalid base URL \"\""},
    {"unclosed_group", "https://velto.ir/{a", nullptr, "invalid URL pattern: expected \"}\" at index 3"},
    {"duplicate_names", "https://velto.ir/:id/:id", nullptr,
     "invalid URL pattern: duplicate group name \"id\""},
    {"bad_custom_regexp", "https://velto.ir/(\\m)", nullptr, "invalid regular expression: invalid escape"},
    {"non_ascii_regexp_in_protocol", "(caf\xC3\xA9)://x", nullptr,
     "invalid URL pattern: a regular expression group holds a non-ASCII character at index 0"},
    {"space_in_hostname", "https://bad host/", nullptr, "invalid URL pattern: invalid hostname \"bad host\""},
    {"sign_in_port", "https://velto.ir:-80/", nullptr, "invalid URL pattern: invalid port \"-80\""},
    {"port_out_of_range", "https://velto.ir:65536/", nullptr, "invalid URL pattern: invalid port \"65536\""},
    {"ipv6_with_non_hex", "http://[\\:\\:xy]/", nullptr,
     "invalid URL pattern: invalid IPv6 hostname \"[::xy]\""},
    {"group_inside_scheme", "{https://}velto.ir", nullptr,
     "invalid URL pattern: a relative pattern needs a base URL"},
};

INSTANTIATE_TEST_SUITE_P(UrlPattern, InvalidPatternTest, testing::ValuesIn(kInvalidCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UrlPattern, DictionaryWithInvalidComponentIsRefused) {
  UrlPatternInit init;
  // "^" is forbidden in a host, so creation itself fails instead of giving a pattern that can
  // never match.
  init.hostname = "bad^host";
  auto pattern = UrlPattern::create(init);
  ASSERT_FALSE(pattern);
  EXPECT_EQ(pattern.error(), "invalid URL pattern: invalid hostname \"bad^host\"");
}

TEST(UrlPattern, CopiesShareTheCompiledPatternAcrossThreads) {
  const UrlPattern original = compile("https://*.velto.ir");
  std::vector<std::thread> threads;
  std::vector<int> wrong(6, 0);
  for (int t = 0; t < 6; ++t) {
    // The init-capture gives each thread its own UrlPattern object. t is copied because the loop
    // changes it, and wrong is shared by reference with one slot per thread, so no lock is needed.
    threads.emplace_back([copy = original, &wrong, t] {
      for (int i = 0; i < 100; ++i) {
        const std::string n = std::to_string(t * 1000 + i);
        if (!copy.test("https://s" + n + ".velto.ir/p/" + n)) ++wrong[t];
        // The host appears only in the query here, so a match would mean components were mixed up.
        // Both calls count into the same slot.
        if (copy.test("https://evil" + n + ".com/?h=s.velto.ir")) ++wrong[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Compared after the joins, when no thread writes any more.
  EXPECT_EQ(wrong, std::vector<int>(6, 0));
}

}  // namespace
}  // namespace weburl
