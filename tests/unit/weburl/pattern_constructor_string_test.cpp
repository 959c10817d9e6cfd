/*
 * Checks how parse_constructor_string splits a pattern written like a URL into the members of a
 * UrlPatternInit. The parser asks a callback whether the protocol is special, and that answer
 * affects the split, for instance which path is filled in. The table runs with one fixed callback
 * and compares the members, while the last two tests pass callbacks of their own to see that
 * errors travel back and which text is asked about. Throughout, an unset member and an empty one
 * are different results.
 */
#include "weburl/pattern_constructor_string.h"

#include <gtest/gtest.h>

#include <string>

namespace weburl::pattern {
namespace {

// Stands in for compiling the protocol: the special schemes and a pattern that covers http.
platform::Result<bool> special(std::string_view protocol) {
  // Compares the text literally, so a protocol pattern counts as special only if written exactly
  // like one of these; "foo" and "data" do not.
  return protocol == "http" || protocol == "https" || protocol == "file" || protocol == "http{s}?";
}

// Marks an unset member in the rows below, whose nine slots run: protocol, username, password,
// hostname, port, pathname, search, hash, base URL.
constexpr std::nullopt_t no = std::nullopt;

struct ConstructorCase {
  const char* name;
  const char* input;
  UrlPatternInit expected;
};

class ConstructorStringTest : public testing::TestWithParam<ConstructorCase> {};

TEST_P(ConstructorStringTest, SplitsIntoComponents) {
  auto init = parse_constructor_string(GetParam().input, special);
  ASSERT_TRUE(init) << init.error();
  const UrlPatternInit& e = GetParam().expected;
  EXPECT_EQ(init->protocol, e.protocol);
  EXPECT_EQ(init->username, e.username);
  EXPECT_EQ(init->password, e.password);
  EXPECT_EQ(init->hostname, e.hostname);
  EXPECT_EQ(init->port, e.port);
  EXPECT_EQ(init->pathname, e.pathname);
  EXPECT_EQ(init->search, e.search);
  EXPECT_EQ(init->hash, e.hash);
  // Compared with a constant, not with the row: a constructor string does not supply a base URL,
  // so the ninth slot is never read.
  EXPECT_EQ(init->base_url, no);
}

const ConstructorCase kConstructorCases[] = {
    // A hostname without a port means the default port.
    {"scheme_and_host", "https://velto.ir", {"https", no, no, "velto.ir", "", no, no, no, no}},
    {"wildcard_subdomain", "https://*.velto.ir", {"https", no, no, "*.velto.ir", "", no, no, no, no}},
    {"every_component",
     "https://u\\:p@velto.ir:8080/a?b#c",
     {"https", "u", "p", "velto.ir", "8080", "/a", "b", "c", no}},
    {"username_only", "https://u@velto.ir/", {"https", "u", no, "velto.ir", "", "/", no, no, no}},
    {"special_search_gets_root_path",
     "https://velto.ir?q",
     {"https", no, no, "velto.ir", "", "/", "q", no, no}},
    {"special_hash_gets_root_path_and_empty_search",
     "https://velto.ir#h",
     {"https", no, no, "velto.ir", "", "/", "", "h", no}},
    {"non_special_hash_gets_empty_path",
     "foo://velto.ir#h",
     {"foo", no, no, "velto.ir", "", "", "", "h", no}},
    {"non_special_without_slashes_is_path",
     "data\\:text/plain",
     {"data", no, no, "", "", "text/plain", no, no, no}},
    {"special_without_slashes_has_authority",
     "https\\:u\\:p@velto.ir",
     {"https", "u", "p", "velto.ir", "", no, no, no, no}},
    {"relative_path", "/app/:panel", {no, no, no, no, no, "/app/:panel", no, no, no}},
    {"relative_search", "?standalone=1", {no, no, no, no, no, no, "standalone=1", no, no}},
    {"relative_hash", "#top", {no, no, no, no, no, no, no, "top", no}},
    {"ipv6_host_keeps_its_colons",
     "http://[\\:\\:1]:8080/",
     {"http", no, no, "[\\:\\:1]", "8080", "/", no, no, no}},
    {"question_mark_after_name_is_modifier",
     "https://velto.ir/:name?x",
     {"https", no, no, "velto.ir", "", "/:name?x", no, no, no}},
    {"escaped_question_mark_starts_search",
     "https://velto.ir/*\\?x",
     {"https", no, no, "velto.ir", "", "/*", "x", no, no}},
    {"question_mark_after_text_starts_search",
     "https://velto.ir/a?x",
     {"https", no, no, "velto.ir", "", "/a", "x", no, no}},
    {"grouped_protocol", "http{s}?://velto.ir", {"http{s}?", no, no, "velto.ir", "", no, no, no, no}},
    {"regexp_swallows_slash",
     "https://(sub.)?velto(.ir/)x",
     {"https", no, no, "(sub.)?velto(.ir/)x", "", no, no, no, no}},
    {"group_around_scheme_is_path",
     "{https://}velto.ir",
     {no, no, no, no, no, "{https://}velto.ir", no, no, no}},
    {"colon_name_is_not_a_scheme", "data:foobar", {no, no, no, no, no, "data:foobar", no, no, no}},
};

INSTANTIATE_TEST_SUITE_P(ConstructorString, ConstructorStringTest, testing::ValuesIn(kConstructorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConstructorString, PassesProtocolCompileErrorOn) {
  // The callback's error must come back word for word, with no prefix added.
  const SpecialSchemeCheck refuse = [](std::string_view) -> platform::Result<bool> {
    return platform::unexpected(std::string("bad protocol"));
  };
  auto init = parse_constructor_string("https://velto.ir", refuse);
  ASSERT_FALSE(init);
  EXPECT_EQ(init.error(), "bad protocol");
}

TEST(ConstructorString, AsksAboutTheProtocolTextOnly) {
  std::vector<std::string> asked;
  const SpecialSchemeCheck record = [&](std::string_view protocol) -> platform::Result<bool> {
    asked.emplace_back(protocol);
    // False is an answer and not a failure, so parsing carries on.
    return false;
  };
  auto init = parse_constructor_string("ht{tp}s://velto.ir/a", record);
  ASSERT_TRUE(init) << init.error();
  // Comparing the whole list also pins the number of calls to one. The text arrives as written,
  // braces included, without the "://" behind it.
  EXPECT_EQ(asked, std::vector<std::string>{"ht{tp}s"});
}

}  // namespace
}  // namespace weburl::pattern
