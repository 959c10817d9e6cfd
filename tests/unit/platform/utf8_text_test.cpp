// Text from outside: invalid bytes become U+FFFD one maximal subpart at a time, and white space
// is Unicode's, trimmed at the ends only and never past an ill-formed byte.

#include "platform/utf8_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace platform {
namespace {

// The input bytes and the text they must turn into. Rows where the two are equal count as valid
// UTF-8, so a valid row must repeat its bytes exactly.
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
  // Validity is derived from the row instead of being listed: the lossy copy changes a text
  // exactly when some part of it is ill-formed.
  const bool valid = c.bytes == c.text;
  EXPECT_EQ(is_valid_utf8(c.bytes), valid);
  EXPECT_EQ(decode_utf8(c.bytes).has_value(), valid);
}

// A part is as long as it could still begin a valid sequence. E2 82 before z could, so the two
// bytes give one U+FFFD. C0 begins no valid sequence, and after ED only 80 to 9F may follow, so C0
// AF gives two and ED A0 80 three. Hex escapes in the literals run on over any hex digits that
// follow, so the next plain character must not be one.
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

// The labels become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Bytes, LossyUtf8Test, testing::ValuesIn(kLossyCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Seven bytes become three scalar values. A NUL is a character like others, and empty text decodes
// to an empty string, which is not the same as a refusal. One ill-formed part refuses the whole
// text: the "abc" before it is not returned.
TEST(DecodeUtf8Test, CountsScalarValuesAndRefusesInvalidText) {
  EXPECT_EQ(decode_utf8("a\xd8\xb3\xf0\x9f\x98\x80"), std::u32string(U"a\u0633\U0001F600"));
  EXPECT_EQ(decode_utf8(std::string("\0", 1)), std::u32string(1, U'\0'));
  EXPECT_EQ(decode_utf8(""), std::u32string());
  EXPECT_FALSE(decode_utf8("abc\xed\xa0\x80"));
  EXPECT_FALSE(decode_utf8("\xe2\x82"));
}

// What a walk meets: a scalar value or none (an ill-formed part), and the bytes it takes.
struct Step {
  std::optional<char32_t> scalar;
  std::string bytes;
  // Comparing both members lets the whole list of steps be checked with one EXPECT_EQ.
  friend bool operator==(const Step&, const Step&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Step& step) {
    out << (step.scalar ? std::to_string(static_cast<unsigned>(*step.scalar)) : std::string("ill-formed"))
        << " [";
    // Where char is signed, the byte E2 converts to FFFFFFE2; the mask brings it back to E2.
    for (const char b : step.bytes) out << ' ' << std::hex << (static_cast<unsigned>(b) & 0xFF) << std::dec;
    return out << " ]";
  }
};

struct WalkCase {
  const char* label;
  std::string text;
  std::vector<Step> steps;
};

class Utf8CharactersTest : public testing::TestWithParam<WalkCase> {};

// Each step is a view into the text, right after the one before, so that callers can cut the
// text at character boundaries.
TEST_P(Utf8CharactersTest, TakesOneCharacterOrIllFormedPartAtATime) {
  const WalkCase& c = GetParam();
  std::vector<Step> steps;
  // Comparing addresses and not only contents shows that the steps neither overlap nor leave a
  // gap, and that they point into the text itself.
  const char* expected_start = c.text.data();
  for (const Utf8Character& character : Utf8Characters(c.text)) {
    EXPECT_EQ(character.bytes.data(), expected_start);
    expected_start = character.bytes.data() + character.bytes.size();
    steps.push_back({character.scalar, std::string(character.bytes)});
  }
  // The walk must use up the text to its last byte. For empty text the loop never runs and both
  // sides are the start.
  EXPECT_EQ(expected_start, c.text.data() + c.text.size());
  EXPECT_EQ(steps, c.steps);
}

// In E2 E2 80 98 the second E2 cannot continue the first, so the first is a part by itself and the
// walk starts again at the second, which gives U+2018. The splits match those of the lossy cases
// above, with a step without a scalar where the lossy copy puts U+FFFD.
const WalkCase kWalkCases[] = {
    {"empty", "", {}},
    {"ascii_and_nul", std::string("a\0", 2), {{U'a', "a"}, {U'\0', std::string(1, '\0')}}},
    {"each_sequence_length",
     "a\xd8\xb3\xe2\x82\xac\xf0\x9f\x98\x80",
     {{U'a', "a"}, {0x633, "\xd8\xb3"}, {0x20AC, "\xe2\x82\xac"}, {0x1F600, "\xf0\x9f\x98\x80"}}},
    {"lone_continuation", "\x80z", {{std::nullopt, "\x80"}, {U'z', "z"}}},
    {"truncated_sequence_is_one_part", "\xe2\x82z", {{std::nullopt, "\xe2\x82"}, {U'z', "z"}}},
    {"truncated_at_end", "\xf0\x9f\x98", {{std::nullopt, "\xf0\x9f\x98"}}},
    {"lead_cut_off_by_another_lead", "\xe2\xe2\x80\x98", {{std::nullopt, "\xe2"}, {0x2018, "\xe2\x80\x98"}}},
    {"overlong_is_byte_by_byte", "\xc0\xaf", {{std::nullopt, "\xc0"}, {std::nullopt, "\xaf"}}},
    {"surrogate_is_byte_by_byte",
     "\xed\xa0\x80",
     {{std::nullopt, "\xed"}, {std::nullopt, "\xa0"}, {std::nullopt, "\x80"}}},
    {"past_last_scalar",
     "\xf4\x90\x80\x80",
     {{std::nullopt, "\xf4"}, {std::nullopt, "\x90"}, {std::nullopt, "\x80"}, {std::nullopt, "\x80"}}},
    {"invalid_lead", "\xff\xd8\xb3", {{std::nullopt, "\xff"}, {0x633, "\xd8\xb3"}}},
};

INSTANTIATE_TEST_SUITE_P(Texts, Utf8CharactersTest, testing::ValuesIn(kWalkCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Scalars up to U+FFFF take one unit and those from U+10000 on take two, so "a", U+1F600 and "z"
// make 1 + 2 + 1 = 4 units from six bytes. Ill-formed text gives none, not the count of its valid
// part.
TEST(Utf16LengthTest, CountsCodeUnitsOfEachSequenceLength) {
  EXPECT_EQ(utf16_length(""), 0u);
  EXPECT_EQ(utf16_length("abc"), 3u);
  EXPECT_EQ(utf16_length("\xc3\xa9"), 1u);          // two bytes, one unit
  EXPECT_EQ(utf16_length("\xe2\x82\xac"), 1u);      // three bytes, one unit
  EXPECT_EQ(utf16_length("\xef\xbf\xbf"), 1u);      // the last scalar of the first plane
  EXPECT_EQ(utf16_length("\xf0\x90\x80\x80"), 2u);  // the first that needs a surrogate pair
  EXPECT_EQ(utf16_length("a\xf0\x9f\x98\x80z"), 4u);
  EXPECT_EQ(utf16_length("\xff"), std::nullopt);
  EXPECT_EQ(utf16_length("abc\xe2\x82"), std::nullopt);   // cut short at the end
  EXPECT_EQ(utf16_length("\xed\xa0\x80"), std::nullopt);  // a lone surrogate written as UTF-8
}

TEST(WhiteSpaceTest, FollowsTheWhiteSpaceProperty) {
  const char32_t white[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                            0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                            0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : white) EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  // Zero-width space, the byte-order mark and the Mongolian vowel separator look like space but
  // are not; neither is anything past the last code point.
  const char32_t other[] = {0x00, 'a', 0x1F, 0x200B, 0xFEFF, 0x180E, 0xFFFD, 0x110020};
  // 0x1F and 0x200B sit right next to listed code points, which catches a range that is one too
  // wide. The low 16 bits of 0x110020 are 0x0020, so a check that cut the value short would take
  // it for a space.
  for (char32_t c : other) EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

// One text with both results: trimmed at both ends, and trimmed at the start only.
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

// E2 80 80 is U+2000 and is trimmed, but the stray 80 after it stops the trim from the start and
// is kept. A cut-off E2 80 is not white space either, so at both ends it also protects the spaces
// on its inner side.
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
  // The text needs a name of its own, because the view taken from it is used after the call.
  const std::string text = "\u3000 word\t";
  const std::string_view trimmed = trim_white_space(text);
  ASSERT_EQ(trimmed, "word");
  // U+3000 takes three bytes and the space one, so the word begins at offset 4.
  EXPECT_EQ(trimmed.data(), text.data() + 4);
}

TEST(BlankTest, OnlyWhiteSpaceIsBlankAndIllFormedTextNeverIs) {
  // Empty text counts as blank.
  for (const std::string text : {"", " \t\r\n", "\u3000\u00a0\u2028", "\x0B\u0085"})
    EXPECT_TRUE(is_blank(text)) << text;
  // E2 80 is the beginning of several white space characters but is cut short, and C0 A0 is an
  // overlong way to write the plain space; neither may pass for the real character.
  for (const std::string text : {" a ", "\u200b", "\xEF\xBB\xBF", " \x80 ", "\xE2\x80", "\xFF", "\t\xC0\xA0"})
    EXPECT_FALSE(is_blank(text)) << text;
}

}  // namespace
}  // namespace platform
