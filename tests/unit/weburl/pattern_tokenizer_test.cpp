/*
 * Feeds pattern strings to the tokenizer and compares the complete token list, with type, byte
 * index and value. Well-formed inputs go through the strict policy alone. Malformed ones go
 * through both policies: strict must stop with an error that names an index, while lenient must
 * mark the bad character as invalid_char and carry on with the rest. Since whole lists are
 * compared, a wrong index or a missing end token fails a row just as a wrong type does.
 */
#include "weburl/pattern_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace weburl::pattern {
namespace {

using T = TokenType;

struct TokenizeCase {
  const char* name;
  const char* input;
  std::vector<Token> tokens;  // the end token included
};

class TokenizeStrictTest : public testing::TestWithParam<TokenizeCase> {};

TEST_P(TokenizeStrictTest, GivesTokenList) {
  const TokenizeCase& c = GetParam();
  auto tokens = tokenize(c.input, TokenizePolicy::strict);
  // Stops the test before the list is dereferenced, and prints the tokenizer's own message.
  ASSERT_TRUE(tokens) << tokens.error();
  EXPECT_EQ(*tokens, c.tokens);
}

// A token's index is where its source text starts, so a name counts from its colon: in ":id.x" the
// name "id" sits at 0 and "." at 3. The end token's index is the input's length in bytes. Values
// drop the syntax around them, namely the colon, the outer parentheses or the escaping backslash,
// but a regexp keeps the backslashes inside it, because they belong to the expression: "(\))"
// gives "\)".
const TokenizeCase kTokenizeCases[] = {
    {"empty", "", {{T::end, 0, ""}}},
    {"plain_text", "/a", {{T::character, 0, "/"}, {T::character, 1, "a"}, {T::end, 2, ""}}},
    {"modifiers_and_asterisk",
     "*+?",
     {{T::asterisk, 0, "*"}, {T::other_modifier, 1, "+"}, {T::other_modifier, 2, "?"}, {T::end, 3, ""}}},
    {"name_stops_at_non_name_code_point",
     ":id.x",
     {{T::name, 0, "id"}, {T::character, 3, "."}, {T::character, 4, "x"}, {T::end, 5, ""}}},
    {"name_with_dollar_underscore_and_digits", ":$_a1", {{T::name, 0, "$_a1"}, {T::end, 5, ""}}},
    {"name_may_not_start_with_digit_but_may_continue", ":a9b", {{T::name, 0, "a9b"}, {T::end, 4, ""}}},
    // "é" is two bytes: positions are byte offsets.
    {"unicode_name", ":caf\xC3\xA9/", {{T::name, 0, "caf\xC3\xA9"}, {T::character, 6, "/"}, {T::end, 7, ""}}},
    {"regexp_group", "(a|b)", {{T::regexp, 0, "a|b"}, {T::end, 5, ""}}},
    {"regexp_with_nested_non_capturing_group", "((?:a)b)", {{T::regexp, 0, "(?:a)b"}, {T::end, 8, ""}}},
    {"regexp_keeps_escaped_parenthesis", "(\\))", {{T::regexp, 0, "\\)"}, {T::end, 4, ""}}},
    {"escaped_char", "\\:x", {{T::escaped_char, 0, ":"}, {T::character, 2, "x"}, {T::end, 3, ""}}},
    {"braces", "{a}", {{T::open, 0, "{"}, {T::character, 1, "a"}, {T::close, 2, "}"}, {T::end, 3, ""}}},
};

INSTANTIATE_TEST_SUITE_P(Tokenizer, TokenizeStrictTest, testing::ValuesIn(kTokenizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct TokenizeErrorCase {
  const char* name;
  const char* input;
  // The index in the message is the start of the failing token, not the offending character: the
  // non-ASCII row reports 0, the opening parenthesis, though "é" sits at 4.
  const char* error;
  std::vector<Token> lenient;  // what the lenient policy makes of the same input
};

class TokenizeErrorTest : public testing::TestWithParam<TokenizeErrorCase> {};

TEST_P(TokenizeErrorTest, StrictFailsAndLenientKeepsInvalidChar) {
  const TokenizeErrorCase& c = GetParam();
  auto strict = tokenize(c.input, TokenizePolicy::strict);
  // Reading the error below is valid only once the result is known to hold no tokens.
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error(), c.error);
  auto lenient = tokenize(c.input, TokenizePolicy::lenient);
  ASSERT_TRUE(lenient) << lenient.error();
  EXPECT_EQ(*lenient, c.lenient);
}

// Lenient recovery gives up one character and scans again from the next, so the remaining text can
// turn into quite different tokens. In "(?:a)" the "(" becomes invalid, "?" a modifier, and ":a" a
// name at index 2. In "(a(b))" the inner "(b)" becomes a valid regexp token at 2, and the last ")"
// is a plain character at 5. "é" stays one token of two bytes, which is why the ")" after it is at
// 6.
const TokenizeErrorCase kTokenizeErrorCases[] = {
    {"trailing_backslash",
     "a\\",
     "invalid URL pattern: a backslash ends the pattern at index 1",
     {{T::character, 0, "a"}, {T::invalid_char, 1, "\\"}, {T::end, 2, ""}}},
    {"colon_without_name",
     ":/",
     "invalid URL pattern: a name is missing after \":\" at index 0",
     {{T::invalid_char, 0, ":"}, {T::character, 1, "/"}, {T::end, 2, ""}}},
    {"name_starting_with_digit",
     ":1",
     "invalid URL pattern: a name is missing after \":\" at index 0",
     {{T::invalid_char, 0, ":"}, {T::character, 1, "1"}, {T::end, 2, ""}}},
    {"empty_regexp",
     "()",
     "invalid URL pattern: a regular expression group is empty at index 0",
     {{T::invalid_char, 0, "("}, {T::character, 1, ")"}, {T::end, 2, ""}}},
    {"unclosed_regexp",
     "(ab",
     "invalid URL pattern: a regular expression group is not closed at index 0",
     {{T::invalid_char, 0, "("}, {T::character, 1, "a"}, {T::character, 2, "b"}, {T::end, 3, ""}}},
    {"regexp_starting_with_question_mark",
     "(?:a)",
     "invalid URL pattern: a regular expression group starts with \"?\" at index 0",
     {{T::invalid_char, 0, "("},
      {T::other_modifier, 1, "?"},
      {T::name, 2, "a"},
      {T::character, 4, ")"},
      {T::end, 5, ""}}},
    {"capturing_group_inside_regexp",
     "(a(b))",
     "invalid URL pattern: a capturing group inside a regular expression group at index 0",
     {{T::invalid_char, 0, "("},
      {T::character, 1, "a"},
      {T::regexp, 2, "b"},
      {T::character, 5, ")"},
      {T::end, 6, ""}}},
    {"non_ascii_in_regexp",
     "(caf\xC3\xA9)",
     "invalid URL pattern: a regular expression group holds a non-ASCII character at index 0",
     {{T::invalid_char, 0, "("},
      {T::character, 1, "c"},
      {T::character, 2, "a"},
      {T::character, 3, "f"},
      {T::character, 4, "\xC3\xA9"},
      {T::character, 6, ")"},
      {T::end, 7, ""}}},
};

INSTANTIATE_TEST_SUITE_P(Tokenizer, TokenizeErrorTest, testing::ValuesIn(kTokenizeErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace weburl::pattern
