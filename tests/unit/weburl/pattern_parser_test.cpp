/*
 * Checks the way from a pattern string to a list of parts, and from there to a regular expression
 * with its group names and to a normalized pattern string. Options set the delimiter and prefix
 * rules for a kind of component, and an encoding callback gets the literal text. The main table
 * parses each pattern once and feeds the same parts to both generators. Further tests look at the
 * part list itself, the calls to the callback, the error texts and the two escaping functions.
 */
#include "weburl/pattern_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace weburl::pattern {
namespace {

// Leaves text unchanged, so the expected strings show only what the parser and the generators do.
platform::Result<std::string> identity(std::string_view s) {
  return std::string(s);
}

enum class Kind { plain, hostname, pathname };

// A Kind without a case of its own falls through to the default options, as plain does.
Options options_for(Kind kind) {
  switch (kind) {
    case Kind::hostname:
      return hostname_options();
    case Kind::pathname:
      return pathname_options();
    case Kind::plain:
      break;
  }
  return default_options();
}

// The names follow the order of the capturing groups. The pattern string may differ from the
// pattern, since it is the normalized form: "/foo{/bar}" is written back as "/foo/bar".
struct GenerateCase {
  const char* name;
  Kind kind;
  const char* pattern;
  const char* regexp;
  std::vector<std::string> names;
  const char* pattern_string;
};

class GenerateTest : public testing::TestWithParam<GenerateCase> {};

TEST_P(GenerateTest, GivesRegexpNamesAndPatternString) {
  const GenerateCase& c = GetParam();
  const Options options = options_for(c.kind);
  auto parts = parse_pattern_string(c.pattern, options, identity);
  ASSERT_TRUE(parts) << parts.error();
  // Parsing and both generators must get the same options, because a named segment is written from
  // the delimiter: [^\/]+? for a pathname, [^\.]+? for a hostname and [^]+? without one.
  const auto generated = generate_regular_expression_and_name_list(*parts, options);
  EXPECT_EQ(generated.regular_expression, c.regexp);
  EXPECT_EQ(generated.names, c.names);
  // Writing back must not change the meaning. For "*{}**?" the empty group goes away, and the
  // second wildcard is written (.*), because a bare asterisk right after the first would be read
  // as its modifier.
  EXPECT_EQ(generate_pattern_string(*parts, options), c.pattern_string);
}

// With a repeating modifier the leading prefix stays outside the capture and later ones fall
// inside: "/:a+" matched against "/x/y" captures "x/y". Unnamed groups are numbered from 0 without
// counting named ones, so "{:foo}(.*)" yields "foo" and "0".
const GenerateCase kGenerateCases[] = {
    {"fixed_path", Kind::pathname, "/foo/bar", "^\\/foo\\/bar$", {}, "/foo/bar"},
    {"named_segment", Kind::pathname, "/foo/:bar", "^\\/foo(?:\\/([^\\/]+?))$", {"bar"}, "/foo/:bar"},
    {"optional_named_segment", Kind::pathname, "/:a?", "^(?:\\/([^\\/]+?))?$", {"a"}, "/:a?"},
    {"repeated_named_segment",
     Kind::pathname,
     "/:a+",
     "^(?:\\/((?:[^\\/]+?)(?:\\/(?:[^\\/]+?))*))$",
     {"a"},
     "/:a+"},
    {"zero_or_more_named_segment",
     Kind::pathname,
     "/:a*",
     "^(?:\\/((?:[^\\/]+?)(?:\\/(?:[^\\/]+?))*))?$",
     {"a"},
     "/:a*"},
    {"full_wildcard", Kind::pathname, "/*", "^(?:\\/(.*))$", {"0"}, "/*"},
    {"regexp_equal_to_full_wildcard_becomes_asterisk",
     Kind::pathname,
     "/foo/(.*)",
     "^\\/foo(?:\\/(.*))$",
     {"0"},
     "/foo/*"},
    {"custom_regexp", Kind::pathname, "/:id(\\d+)", "^(?:\\/(\\d+))$", {"id"}, "/:id(\\d+)"},
    {"unnamed_groups_count_up", Kind::pathname, "/*/(a)", "^(?:\\/(.*))(?:\\/(a))$", {"0", "1"}, "/*/(a)"},
    {"group_with_prefix_and_suffix", Kind::pathname, "{a:b(c)d}?", "^(?:a(c)d)?$", {"b"}, "{a:b(c)d}?"},
    {"fixed_group_with_modifier", Kind::pathname, "/foo{/bar}?", "^\\/foo(?:\\/bar)?$", {}, "/foo{/bar}?"},
    {"group_without_modifier_is_plain_text", Kind::pathname, "/foo{/bar}", "^\\/foo\\/bar$", {}, "/foo/bar"},
    {"hostname_segment_stops_at_dot",
     Kind::hostname,
     ":sub.example.com",
     "^([^\\.]+?)\\.example\\.com$",
     {"sub"},
     ":sub.example.com"},
    {"hostname_wildcard_subdomain", Kind::hostname, "*.velto.ir", "^(.*)\\.velto\\.ir$", {"0"}, "*.velto.ir"},
    {"plain_segment_has_no_delimiter", Kind::plain, ":a", "^([^]+?)$", {"a"}, ":a"},
    {"regexp_syntax_in_text_is_escaped", Kind::plain, "a.b{c}+\\*", "^a\\.b(?:c)+\\*$", {}, "a.b{c}+\\*"},
    // A name followed by text that could continue it needs braces when written back.
    {"name_then_name_code_point_text", Kind::pathname, "{:foo}bar", "^([^\\/]+?)bar$", {"foo"}, "{:foo}bar"},
    {"escaped_text_after_name", Kind::pathname, ":foo\\bar", "^([^\\/]+?)bar$", {"foo"}, "{:foo}bar"},
    {"name_then_unnamed_group", Kind::pathname, "{:foo}(.*)", "^([^\\/]+?)(.*)$", {"foo", "0"}, "{:foo}(.*)"},
    {"name_then_dot_keeps_no_braces", Kind::pathname, "/:foo.", "^(?:\\/([^\\/]+?))\\.$", {"foo"}, "/:foo."},
    {"prefix_after_text_ending_in_slash_needs_braces",
     Kind::pathname,
     "/foo/{:bar}",
     "^\\/foo\\/([^\\/]+?)$",
     {"bar"},
     "/foo/{:bar}"},
    {"two_names_in_a_row",
     Kind::pathname,
     "{:foo}:bar",
     "^([^\\/]+?)([^\\/]+?)$",
     {"foo", "bar"},
     ":foo:bar"},
    {"empty_group_dropped", Kind::pathname, "*{}**?", "^(.*)(.*)?$", {"0", "1"}, "*(.*)?"},
    {"segment_regexp_without_name",
     Kind::pathname,
     "/([^\\/]+?)",
     "^(?:\\/([^\\/]+?))$",
     {"0"},
     "/([^\\/]+?)"},
};

INSTANTIATE_TEST_SUITE_P(PatternParser, GenerateTest, testing::ValuesIn(kGenerateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PatternParser, GivesPartListWithTypesModifiersAndAffixes) {
  auto parts = parse_pattern_string("/a{b:c}*/(\\d+)?", pathname_options(), identity);
  ASSERT_TRUE(parts) << parts.error();
  // The fields are type, value, modifier, name, prefix and suffix. Braces make "b" the prefix of
  // group c, while the slash before the regexp becomes a prefix through the pathname options. The
  // regexp is the second group but the first unnamed one, hence "0".
  const std::vector<Part> expected = {
      {PartType::fixed_text, "/a", PartModifier::none, "", "", ""},
      {PartType::segment_wildcard, "", PartModifier::zero_or_more, "c", "b", ""},
      {PartType::regexp, "\\d+", PartModifier::optional, "0", "/", ""},
  };
  EXPECT_EQ(*parts, expected);
}

TEST(PatternParser, EncodesFixedTextPrefixesAndSuffixes) {
  std::vector<std::string> seen;
  const EncodingCallback upper = [&](std::string_view s) -> platform::Result<std::string> {
    seen.emplace_back(s);
    std::string out(s);
    // The cast to unsigned char is needed because std::toupper has undefined behavior for negative
    // values other than EOF.
    for (char& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
  };
  auto parts = parse_pattern_string("ab{c:d}e", default_options(), upper);
  ASSERT_TRUE(parts) << parts.error();
  // Must stop the test on a wrong count, as the lines below index the list.
  ASSERT_EQ(parts->size(), 3u);
  EXPECT_EQ((*parts)[0].value, "AB");
  EXPECT_EQ((*parts)[1].prefix, "C");
  EXPECT_EQ((*parts)[2].value, "E");
  // The callback sees prefixes and suffixes too, even empty ones: the "" is the suffix of {c:d}.
  // The group name "d" is not passed to it.
  EXPECT_EQ(seen, (std::vector<std::string>{"ab", "c", "", "e"}));
}

TEST(PatternParser, PassesEncodingErrorsOn) {
  const EncodingCallback refuse = [](std::string_view s) -> platform::Result<std::string> {
    // Searches for the word instead of comparing, as the text can carry its leading slash. "/ok"
    // passes, so the refusal comes only after earlier text was accepted.
    if (s.find("bad") != std::string_view::npos) return platform::unexpected(std::string("refused bad"));
    return std::string(s);
  };
  auto parts = parse_pattern_string("/ok/:x/bad", pathname_options(), refuse);
  ASSERT_FALSE(parts);
  EXPECT_EQ(parts.error(), "refused bad");
}

struct ParseErrorCase {
  const char* name;
  const char* pattern;
  const char* error;
};

class ParseErrorTest : public testing::TestWithParam<ParseErrorCase> {};

// The full message is compared, so a change of wording or index has to be made in the table as
// well.
TEST_P(ParseErrorTest, Fails) {
  auto parts = parse_pattern_string(GetParam().pattern, pathname_options(), identity);
  ASSERT_FALSE(parts);
  EXPECT_EQ(parts.error(), GetParam().error);
}

// Indexes count from zero and name the place where parsing got stuck: "/{a" has three characters,
// so index 3 is its end, and in "{a{b}}" index 2 is the second opening brace. For a name that is
// missing, the index is that of the colon.
const ParseErrorCase kParseErrorCases[] = {
    {"duplicate_name", "/:id/:id", "invalid URL pattern: duplicate group name \"id\""},
    {"unclosed_brace", "/{a", "invalid URL pattern: expected \"}\" at index 3"},
    {"nested_braces", "{a{b}}", "invalid URL pattern: expected \"}\" at index 2"},
    {"stray_close", "/a}", "invalid URL pattern: expected the end of the pattern at index 2"},
    {"modifier_without_part", "/?", "invalid URL pattern: expected the end of the pattern at index 1"},
    {"tokenizer_error", "/:", "invalid URL pattern: a name is missing after \":\" at index 1"},
};

INSTANTIATE_TEST_SUITE_P(PatternParser, ParseErrorTest, testing::ValuesIn(kParseErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The two sets differ: a slash and a dot are escaped only for regular expressions, a colon only
// for patterns. A backslash is doubled in both, and "-" is left alone in the regexp form.
TEST(PatternParser, EscapesRegexpAndPatternSyntax) {
  EXPECT_EQ(escape_regexp_string(".+*?^${}()[]|/\\:-"), "\\.\\+\\*\\?\\^\\$\\{\\}\\(\\)\\[\\]\\|\\/\\\\:-");
  EXPECT_EQ(escape_pattern_string("+*?:{}()\\./"), "\\+\\*\\?\\:\\{\\}\\(\\)\\\\./");
}

}  // namespace
}  // namespace weburl::pattern
