// Decoding what the engine prints: invalid bytes become U+FFFD one maximal subpart at a time,
// and white space is Unicode's, at both ends only.

#include "remote/text.h"

#include <gtest/gtest.h>

namespace remote {
namespace {

struct LossyCase {
  const char* label;
  std::string bytes;
  std::string text;
};

class LossyUtf8Test : public testing::TestWithParam<LossyCase> {};

TEST_P(LossyUtf8Test, ReplacesEachMaximalSubpart) {
  EXPECT_EQ(lossy_utf8(GetParam().bytes), GetParam().text);
  EXPECT_TRUE(decode_utf8(lossy_utf8(GetParam().bytes)));
}

const LossyCase kLossyCases[] = {
    {"ascii", "{\"id\":1}", "{\"id\":1}"},
    {"valid_multibyte", "\xd8\xb3\xe2\x82\xac\xf0\x9f\x98\x80", "\xd8\xb3\xe2\x82\xac\xf0\x9f\x98\x80"},
    {"lone_continuation", "a\x80z", "a\uFFFDz"},
    {"truncated_three_byte_is_one_subpart", "a\xe2\x82z", "a\uFFFDz"},
    {"truncated_at_end", "a\xf0\x9f\x98", "a\uFFFD"},
    {"overlong_two_bytes_each", "\xc0\xaf", "\uFFFD\uFFFD"},
    {"surrogate_three_subparts", "\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},
    {"past_u10ffff", "\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"ff_byte", "\xff{", "\uFFFD{"},
};

INSTANTIATE_TEST_SUITE_P(Bytes, LossyUtf8Test, testing::ValuesIn(kLossyCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(DecodeUtf8Test, CountsScalarValuesAndRefusesInvalidText) {
  EXPECT_EQ(decode_utf8("a\xd8\xb3\xf0\x9f\x98\x80"), std::u32string(U"a\u0633\U0001F600"));
  EXPECT_EQ(decode_utf8(""), std::u32string());
  EXPECT_FALSE(decode_utf8("abc\xed\xa0\x80"));
  EXPECT_FALSE(decode_utf8("\xe2\x82"));
}

struct TrimCase {
  const char* label;
  std::string text;
  std::string trimmed;
  std::string start_trimmed;
};

class TrimTest : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimTest, RemovesUnicodeWhiteSpace) {
  EXPECT_EQ(trim(GetParam().text), GetParam().trimmed);
  EXPECT_EQ(trim_start(GetParam().text), GetParam().start_trimmed);
}

const TrimCase kTrimCases[] = {
    {"nothing_to_trim", "{}", "{}", "{}"},
    {"ascii_both_ends", " \t\r\n{} \r\n", "{}", "{} \r\n"},
    {"no_break_and_ideographic", "\u00a0\u3000{}\u2003\u0085", "{}", "{}\u2003\u0085"},
    {"inner_space_kept", " a b ", "a b", "a b "},
    {"all_white_space", " \u2028\t", "", ""},
    {"zero_width_space_is_not_white_space", "\u200b{}", "\u200b{}", "\u200b{}"},
    {"replacement_character_kept", "\uFFFD ", "\uFFFD", "\uFFFD "},
};

INSTANTIATE_TEST_SUITE_P(Texts, TrimTest, testing::ValuesIn(kTrimCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace remote
