// File names from outside: lower-casing, ASCII only or full Unicode.

#include "tovani/text.h"

#include <gtest/gtest.h>

namespace tovani {
namespace {

TEST(TextTest, LowerCasing) {
  EXPECT_EQ(ascii_lower("VeLTO.EXE Ä"), "velto.exe Ä");
  EXPECT_EQ(unicode_lower("VeLTO.EXE Ä"), "velto.exe ä");
  // Full mappings can lengthen the text: capital I with dot gives i and a combining dot.
  EXPECT_EQ(unicode_lower("\xC4\xB0"), "i\xCC\x87");
  EXPECT_EQ(unicode_lower("ΟΔΟΣ"), "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82");  // final sigma
}

}  // namespace
}  // namespace tovani
