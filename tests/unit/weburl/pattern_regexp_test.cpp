/*
 * Pins down how ECMAScript expressions behave once Regexp::compile has turned them into something
 * ICU can run. Tables of rows drive the match, refusal and empty-capture tests; a row compiles its
 * own expression, then test or exec runs on the result or the error text is compared. Further
 * tests look below compile, at translate_regexp and count_capturing_groups, which show the ICU
 * text and the group count directly. The last two cover running behaviour: a pattern that
 * backtracks exponentially, and one compiled object shared by eight threads without a lock.
 */
#include "weburl/pattern_regexp.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace weburl::pattern {
namespace {

// Each case is an ECMAScript "v"-flag expression whose meaning ICU would read differently
// if the text were handed over as it is.
struct MatchCase {
  // Becomes the suffix of the gtest test name, so it may hold only letters, digits and underscores
  // and must be unique within its table.
  const char* name;
  const char* regexp;
  bool ignore_case;
  // UTF-8 bytes up to the first NUL, so a row cannot carry an embedded NUL.
  const char* input;
  bool matches;
};

class RegexpMatchTest : public testing::TestWithParam<MatchCase> {};

TEST_P(RegexpMatchTest, MatchesAsEcmaScriptDoes) {
  const MatchCase& c = GetParam();
  auto regexp = Regexp::compile(c.regexp, c.ignore_case);
  // The fatal assertion leaves the test here, so the next line never dereferences a result that
  // holds an error.
  ASSERT_TRUE(regexp) << regexp.error();
  EXPECT_EQ(regexp->test(c.input), c.matches);
}

const MatchCase kMatchCases[] = {
    {"segment_wildcard_stops_at_slash", "^([^\\/]+?)$", false, "a/b", false},
    {"segment_wildcard_takes_segment", "^([^\\/]+?)$", false, "ab", true},
    {"empty_negated_class_matches_anything", "^([^]+?)$", false, "a/b.c", true},
    {"empty_class_matches_nothing", "^[]$", false, "a", false},
    {"dollar_is_end_of_input_only", "^a$", false, "a\n", false},
    {"dot_excludes_line_terminators", "^.$", false, "\n", false},
    {"dot_takes_vertical_tab", "^.$", false, "\v", true},
    {"digit_is_ascii_only", "^\\d$", false, "\xD9\xA3", false},  // ARABIC-INDIC DIGIT THREE
    {"word_is_ascii_only", "^\\w$", false, "\xC3\xA9", false},
    {"space_includes_bom", "^\\s$", false, "\xEF\xBB\xBF", true},
    {"word_boundary_is_ascii", "^a\\b\xC3\xA9$", false, "a\xC3\xA9", true},
    {"class_subtraction", "^[[a-z]--a]$", false, "a", false},
    {"class_subtraction_keeps_rest", "^[[a-z]--a]$", false, "z", true},
    {"class_intersection", "^[\\d&&[0-1]]$", false, "3", false},
    {"class_intersection_keeps_common", "^[\\d&&[0-1]]$", false, "1", true},
    {"nested_class_union", "^[a[0-9]]+$", false, "a1", true},
    {"escaped_slash_literal", "^\\/foo$", false, "/foo", true},
    {"ignore_case", "^\\/foo$", true, "/FOO", true},
    {"case_kept_without_flag", "^\\/foo$", false, "/FOO", false},
    {"property_escape", "^\\p{Lu}$", false, "\xC3\x89", true},
    {"unicode_code_point_escape", "^\\u{1F600}$", false, "\xF0\x9F\x98\x80", true},
    {"surrogate_pair_escape", "^\\uD83D\\uDE00$", false, "\xF0\x9F\x98\x80", true},
    {"hex_escape", "^\\x41$", false, "A", true},
    {"control_escape", "^\\cJ$", false, "\n", true},
    {"named_group_backreference", "^(?<x>a)\\k<x>$", false, "aa", true},
    {"lookahead", "^a(?=b)", false, "ab", true},
    {"negative_lookbehind", "^(?:.(?<!a))+$", false, "bcd", true},
    {"lazy_quantifier", "^a{2,3}?$", false, "aaa", true},
    {"alternation", "^(?:blank|sourcedoc)$", false, "sourcedoc", true},
    {"literal_space_and_punctuation", "^var x = 1;$", false, "var x = 1;", true},
};

INSTANTIATE_TEST_SUITE_P(Regexp, RegexpMatchTest, testing::ValuesIn(kMatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct InvalidCase {
  const char* name;
  const char* regexp;
  // Compared as a whole string, prefix included, so rewording a message means changing its row.
  const char* error;
};

class RegexpInvalidTest : public testing::TestWithParam<InvalidCase> {};

TEST_P(RegexpInvalidTest, IsRefused) {
  auto regexp = Regexp::compile(GetParam().regexp, false);
  ASSERT_FALSE(regexp);
  EXPECT_EQ(regexp.error(), GetParam().error);
}

// Some of these are valid ICU syntax and must be refused before ICU sees them: a*+ is a possessive
// quantifier there and (?i:a) sets a flag. "(a)\10" reads both digits as group 10, which does not
// exist with one group, and does not fall back to \1 followed by "0". The last row differs from
// the others in that its text carries an ICU status name.
const InvalidCase kInvalidCases[] = {
    {"identity_escape_of_letter", "\\m", "invalid regular expression: invalid escape"},
    {"nothing_to_repeat", "*a", "invalid regular expression: nothing to repeat"},
    {"double_quantifier", "a**", "invalid regular expression: nothing to repeat"},
    {"possessive_quantifier", "a*+", "invalid regular expression: nothing to repeat"},
    {"lone_brace", "a{", "invalid regular expression: incomplete quantifier"},
    {"lone_close_bracket", "a]", "invalid regular expression: lone \"]\""},
    {"quantifier_out_of_order", "a{3,2}", "invalid regular expression: numbers out of order in quantifier"},
    {"unterminated_group", "(?:a", "invalid regular expression: unterminated group"},
    {"unmatched_close", "a)", "invalid regular expression: unmatched \")\""},
    {"unknown_group_kind", "(?i:a)", "invalid regular expression: invalid group"},
    {"unterminated_class", "[a", "invalid regular expression: unterminated character class"},
    {"unescaped_slash_in_class", "[/]", "invalid regular expression: invalid character in character class"},
    {"reserved_double_punctuator", "[a&&&b]",
     "invalid regular expression: invalid set operation in character class"},
    {"mixed_set_operations", "[a&&b--c]",
     "invalid regular expression: invalid set operation in character class"},
    {"class_range_out_of_order", "[z-a]",
     "invalid regular expression: range out of order in character class"},
    {"string_alternatives", "[\\q{ab}]",
     "invalid regular expression: string alternatives in a class are not supported"},
    {"backreference_to_missing_group", "(a)\\2", "invalid regular expression: invalid escape"},
    {"backreference_number_takes_all_digits", "(a)\\10", "invalid regular expression: invalid escape"},
    {"unknown_named_reference", "\\k<x>", "invalid regular expression: invalid named reference"},
    {"duplicate_group_name", "(?<x>a)(?<x>b)", "invalid regular expression: duplicate capture group name"},
    {"octal_escape", "\\01", "invalid regular expression: invalid decimal escape"},
    {"quantified_lookahead", "(?=a)*", "invalid regular expression: nothing to repeat"},
    // ICU only looks behind by a bounded length.
    {"unbounded_lookbehind", "(?<=a+)b", "invalid regular expression: U_REGEX_LOOK_BEHIND_LIMIT"},
};

INSTANTIATE_TEST_SUITE_P(Regexp, RegexpInvalidTest, testing::ValuesIn(kInvalidCases),
                         [](const auto& info) { return std::string(info.param.name); });

// On "ac" group 1 takes "a", the alternation fails on (b) and takes (c), and the optional named
// group takes nothing, giving "a", absent, "c", absent. The whole match is not in the list: index
// 0 is the first group. "ad" fails because the alternation must take "b" or "c" before "d" may
// follow.
TEST(Regexp, ExecGivesCapturesWithUnmatchedGroupsAbsent) {
  auto regexp = Regexp::compile("^(a)(?:(b)|(c))(?<n>d)?$", false);
  ASSERT_TRUE(regexp) << regexp.error();
  const auto captures = regexp->exec("ac");
  ASSERT_TRUE(captures);
  const Captures expected = {"a", std::nullopt, "c", std::nullopt};
  EXPECT_EQ(*captures, expected);
  EXPECT_FALSE(regexp->exec("ad"));
}

// A group that may repeat zero times never reports an empty capture: an empty iteration does
// not count, so the group took no part (while a group that must run once keeps "").
struct EmptyIterationCase {
  const char* name;
  const char* expression;
  const char* input;
  // One entry per capturing group, ordered by opening parenthesis. std::nullopt means the group
  // took no part, which differs from an empty string.
  Captures expected;
};

class RegexpEmptyIterationTest : public testing::TestWithParam<EmptyIterationCase> {};

TEST_P(RegexpEmptyIterationTest, EmptyIterationLeavesGroupUnmatched) {
  const auto& param = GetParam();
  auto regexp = Regexp::compile(param.expression, false);
  ASSERT_TRUE(regexp) << regexp.error();
  const auto captures = regexp->exec(param.input);
  ASSERT_TRUE(captures);
  EXPECT_EQ(*captures, param.expected);
}

// In the first row the greedy (.*) takes all of "lesson", so (.*)? could only match empty at the
// end, and that iteration is dropped. When an outer group is dropped this way its inner groups go
// absent with it, as the four-entry row shows. (e*)+ must run once, so its empty capture stays,
// and (y*)? keeps "y" because that iteration consumed something.
const EmptyIterationCase kEmptyIterationCases[] = {
    {"optional_after_greedy_wildcard", "^(.*)(.*)?$", "lesson", {"lesson", std::nullopt}},
    {"star_group", "^(.*)(a*)*$", "xy", {"xy", std::nullopt}},
    {"zero_minimum_braces", "^(.*)(b*){0,2}$", "xy", {"xy", std::nullopt}},
    {"inner_groups_follow_outer",
     "^(.*)((c*)(d*))?$",
     "xy",
     {"xy", std::nullopt, std::nullopt, std::nullopt}},
    {"non_empty_capture_kept", "^(x)(y*)?$", "xy", {"x", "y"}},
    {"plus_keeps_empty", "^(.*)(e*)+$", "xy", {"xy", ""}},
    {"unquantified_keeps_empty", "^(.*)(f*)$", "xy", {"xy", ""}},
};

INSTANTIATE_TEST_SUITE_P(Regexp, RegexpEmptyIterationTest, testing::ValuesIn(kEmptyIterationCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Regexp, CountsPlainAndNamedGroupsButNotOthers) {
  // Only (a) and (?<g>h) count. The named group shares its "(?<" start with both lookbehinds, so
  // the character after it decides, and a parenthesis inside a class or behind a backslash opens
  // nothing.
  EXPECT_EQ(count_capturing_groups("(a)(?:b)(?=c)(?!d)(?<=e)(?<!f)(?<g>h)[(]\\("), 2u);
  // The name n belongs to the second group, so \k<n> becomes \2. The (?:...) around it closes off
  // the number, keeping a digit that follows in the pattern apart from it. The final $ becomes \z
  // because ICU's $ also matches before a trailing line terminator.
  auto source = translate_regexp("^(a)(?<n>b)\\k<n>$");
  ASSERT_TRUE(source) << source.error();
  EXPECT_EQ(source->capture_count, 2u);
  // Named groups become numbered ones; ICU's names are narrower than ECMAScript's.
  EXPECT_EQ(source->pattern, "^(a)(b)(?:\\2)\\z");
}

TEST(Regexp, CatastrophicBacktrackingEndsWithoutMatch) {
  auto regexp = Regexp::compile("^(?:(?:a+)+)+b$", false);
  ASSERT_TRUE(regexp) << regexp.error();
  // Forty letters can be cut into runs in 2^39 ways, and with no "b" at the end a plain
  // backtracking search would try them all. The call has to come back with "no match" instead of
  // hanging.
  EXPECT_FALSE(regexp->test(std::string(40, 'a')));
  // The same object must still match normally after the abandoned search.
  EXPECT_TRUE(regexp->test("aab"));
}

TEST(Regexp, SharedCompiledFormMatchesFromManyThreads) {
  auto regexp = Regexp::compile("^(?:\\/([^\\/]+?))(?:\\/(.*))?$", false);
  ASSERT_TRUE(regexp) << regexp.error();
  std::vector<std::thread> threads;
  // One slot per thread, so the threads write to different elements and need no lock.
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    // t is copied because the loop goes on changing it, while regexp and mismatches are shared by
    // reference and outlive the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // i stays below 200, so t * 1000 + i is unique over all threads: t = 3 and i = 7 give
        // "s3007". A capture that leaked in from another thread's match would therefore show as a
        // mismatch.
        const std::string segment = "s" + std::to_string(t * 1000 + i);
        const auto captures = regexp->exec("/" + segment + "/rest/" + std::to_string(i));
        if (!captures || (*captures)[0] != segment || (*captures)[1] != "rest/" + std::to_string(i)) {
          ++mismatches[t];
        }
      }
    });
  }
  // The slots may be read only after the joins, which make the threads' writes visible here.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

}  // namespace
}  // namespace weburl::pattern
