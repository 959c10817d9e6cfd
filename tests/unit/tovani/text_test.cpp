// Text from outside: lossy UTF-8, white space trimming and lower-casing.

#include "tovani/text.h"

#include <gtest/gtest.h>

namespace tovani {
namespace {

struct LossyCase {
  const char* label;
  std::string bytes;
  std::string text;
};

class LossyUtf8Test : public testing::TestWithParam<LossyCase> {};

TEST_P(LossyUtf8Test, ReplacesIllFormedSequences) {
  EXPECT_EQ(lossy_utf8(GetParam().bytes), GetParam().text);
}

const LossyCase kLossyCases[] = {
    {"ascii", "abc", "abc"},
    {"persian", "ولتو", "ولتو"},
    {"lone_continuation", "a\x80z", "a\xEF\xBF\xBDz"},
    {"truncated_sequence_at_end", "a\xD9", "a\xEF\xBF\xBD"},
    {"truncated_three_byte_then_ascii", "\xE2\x82z", "\xEF\xBF\xBDz"},
    {"invalid_lead", "\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"surrogate_encoded", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"overlong", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"four_byte_kept", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    {"nul_kept", std::string("a\0b", 3), std::string("a\0b", 3)},
};

INSTANTIATE_TEST_SUITE_P(Bytes, LossyUtf8Test, testing::ValuesIn(kLossyCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(TextTest, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_unicode_white_space(" \t\r\n\xC2\xA0\xE2\x80\x83x y\xE3\x80\x80\x0B"), "x y");
  EXPECT_EQ(trim_unicode_white_space("\xEF\xBB\xBFx"),
            "\xEF\xBB\xBFx");  // a byte-order mark is not white space
  EXPECT_EQ(trim_unicode_white_space("  "), "");
  EXPECT_EQ(trim_unicode_white_space(""), "");
}

TEST(TextTest, LowerCasing) {
  EXPECT_EQ(ascii_lower("VeLTO.EXE Ä"), "velto.exe Ä");
  EXPECT_EQ(unicode_lower("VeLTO.EXE Ä"), "velto.exe ä");
  // Full mappings can lengthen the text: capital I with dot gives i and a combining dot.
  EXPECT_EQ(unicode_lower("\xC4\xB0"), "i\xCC\x87");
  EXPECT_EQ(unicode_lower("ΟΔΟΣ"), "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82");  // final sigma
}

}  // namespace
}  // namespace tovani
