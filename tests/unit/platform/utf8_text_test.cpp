// Text from outside: invalid bytes become U+FFFD one maximal subpart at a time, and white space
// is Unicode's, trimmed at the ends only and never past an ill-formed byte.

#include "platform/utf8_text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

struct LossyCase {
  const char* label;
  std::string bytes;
  std::string text;
};

class LossyUtf8Test : public testing::TestWithParam<LossyCase> {};

// The check, the decoder and the lossy copy must agree on what is valid.
TEST_P(LossyUtf8Test, ReplacesEachMaximalSubpart) {
  const LossyCase& c = GetParam();
  EXPECT_EQ(lossy_utf8(c.bytes), c.text);
  EXPECT_TRUE(is_valid_utf8(lossy_utf8(c.bytes)));
  EXPECT_TRUE(decode_utf8(lossy_utf8(c.bytes)));
  const bool valid = c.bytes == c.text;
  EXPECT_EQ(is_valid_utf8(c.bytes), valid);
  EXPECT_EQ(decode_utf8(c.bytes).has_value(), valid);
}

const LossyCase kLossyCases[] = {
    {"empty", "", ""},
    {"ascii", "{\"id\":1}", "{\"id\":1}"},
    {"persian", "ولتو", "ولتو"},
    {"valid_multibyte", "\xd8\xb3\xe2\x82\xac\xf0\x9f\x98\x80", "\xd8\xb3\xe2\x82\xac\xf0\x9f\x98\x80"},
    {"four_byte_kept", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    {"nul_kept", std::string("a\0b", 3), std::string("a\0b", 3)},
    {"largest_scalar_kept", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
    {"lone_continuation", "a\x80z", "a\uFFFDz"},
    {"truncated_two_byte_at_end", "a\xD9", "a\uFFFD"},
    {"truncated_three_byte_is_one_subpart", "a\xe2\x82z", "a\uFFFDz"},
    {"truncated_three_byte_at_start", "\xE2\x82z", "\uFFFDz"},
    {"truncated_four_byte_at_end", "a\xf0\x9f\x98", "a\uFFFD"},
    {"overlong_two_bytes_each", "\xc0\xaf", "\uFFFD\uFFFD"},
    {"overlong_three_byte", "\xe0\x80\xaf", "\uFFFD\uFFFD\uFFFD"},
    {"surrogate_three_subparts", "\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},
    {"past_u10ffff", "\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"invalid_leads", "\xFF\xFE", "\uFFFD\uFFFD"},
    {"ff_byte", "\xff{", "\uFFFD{"},
    {"valid_after_invalid", "\x80\xd8\xb3", "\uFFFD\xd8\xb3"},
};

INSTANTIATE_TEST_SUITE_P(Bytes, LossyUtf8Test, testing::ValuesIn(kLossyCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(DecodeUtf8Test, CountsScalarValuesAndRefusesInvalidText) {
  EXPECT_EQ(decode_utf8("a\xd8\xb3\xf0\x9f\x98\x80"), std::u32string(U"a\u0633\U0001F600"));
  EXPECT_EQ(decode_utf8(std::string("\0", 1)), std::u32string(1, U'\0'));
  EXPECT_EQ(decode_utf8(""), std::u32string());
  EXPECT_FALSE(decode_utf8("abc\xed\xa0\x80"));
  EXPECT_FALSE(decode_utf8("\xe2\x82"));
}

TEST(WhiteSpaceTest, FollowsTheWhiteSpaceProperty) {
  const char32_t white[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                            0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                            0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : white) EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  // Zero-width space, the byte-order mark and the Mongolian vowel separator look like space but
  // are not; neither is anything past the last code point.
  const char32_t other[] = {0x00, 'a', 0x1F, 0x200B, 0xFEFF, 0x180E, 0xFFFD, 0x110020};
  for (char32_t c : other) EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

struct TrimCase {
  const char* label;
  std::string text;
  std::string trimmed;
  std::string start_trimmed;
};

class TrimTest : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimTest, RemovesUnicodeWhiteSpace) {
  EXPECT_EQ(trim_white_space(GetParam().text), GetParam().trimmed);
  EXPECT_EQ(trim_start(GetParam().text), GetParam().start_trimmed);
}

const TrimCase kTrimCases[] = {
    {"empty", "", "", ""},
    {"nothing_to_trim", "{}", "{}", "{}"},
    {"ascii_both_ends", " \t\r\n{} \r\n", "{}", "{} \r\n"},
    {"no_break_and_ideographic", "\u00a0\u3000{}\u2003\u0085", "{}", "{}\u2003\u0085"},
    {"mixed_with_vertical_tab", " \t\r\n\xC2\xA0\xE2\x80\x83x y\xE3\x80\x80\x0B", "x y",
     "x y\xE3\x80\x80\x0B"},
    {"inner_space_kept", " a b ", "a b", "a b "},
    {"all_white_space", " \u2028\t", "", ""},
    {"only_spaces", "  ", "", ""},
    {"zero_width_space_is_not_white_space", "\u200b{}", "\u200b{}", "\u200b{}"},
    {"byte_order_mark_is_not_white_space", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
    {"replacement_character_kept", "\uFFFD ", "\uFFFD", "\uFFFD "},
    {"stops_at_lone_continuation", " \x80 ", "\x80", "\x80 "},
    {"white_space_then_stray_continuation", "\xE2\x80\x80\x80 ", "\x80", "\x80 "},
    {"truncated_white_space_kept", "\xE2\x80 x \xE2\x80", "\xE2\x80 x \xE2\x80", "\xE2\x80 x \xE2\x80"},
};

INSTANTIATE_TEST_SUITE_P(Texts, TrimTest, testing::ValuesIn(kTrimCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Callers keep views into their own buffer, so the result must point into the input.
TEST(TrimTest, ViewsIntoTheInput) {
  const std::string text = "\u3000 word\t";
  const std::string_view trimmed = trim_white_space(text);
  ASSERT_EQ(trimmed, "word");
  EXPECT_EQ(trimmed.data(), text.data() + 4);
}

}  // namespace
}  // namespace platform
