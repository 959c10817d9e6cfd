#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "windows/script_string.h"

namespace {

struct QuoteCase {
  const char* name;
  std::string text;
  std::string quoted;
};

// Test names show the case's name, not its bytes.
void PrintTo(const QuoteCase& c, std::ostream* os) {
  *os << c.name;
}

// One row per line of the quoting table, plus the neighbours that must stay as they are.
const QuoteCase kCases[] = {
    {"backslash", "a\\b", R"("a\\b")"},
    {"double_quote", "say \"hi\"", R"("say \"hi\"")"},
    {"nul", std::string("a\0b", 3), R"("a\0b")"},
    {"tab", "a\tb", R"("a\tb")"},
    {"line_feed", "a\nb", R"("a\nb")"},
    {"carriage_return", "a\rb", R"("a\rb")"},
    // Combining acute accent: Grapheme_Extend, general category Mn.
    {"grapheme_extend", "e\xCC\x81", R"("e\u{301}")"},
    // Zero-width non-joiner: Grapheme_Extend and Cf.
    {"zwnj", "\xD8\xB2\xE2\x80\x8C\xD8\xA8", "\"\xD8\xB2\\u{200c}\xD8\xA8\""},
    // A spacing mark that does not extend graphemes stays.
    {"spacing_mark_kept", "\xE0\xA4\x83", "\"\xE0\xA4\x83\""},
    {"control_del", "\x7f", R"("\u{7f}")"},
    {"control_escape", "\x1b", R"("\u{1b}")"},
    {"control_c1", "\xC2\x85", R"("\u{85}")"},
    {"format_lrm", "\xE2\x80\x8E", R"("\u{200e}")"},
    {"format_bom", "\xEF\xBB\xBF", R"("\u{feff}")"},
    {"private_use", "\xEE\x80\x80", R"("\u{e000}")"},
    {"unassigned", "\xCD\xB8", R"("\u{378}")"},
    {"line_separator", "\xE2\x80\xA8", R"("\u{2028}")"},
    {"paragraph_separator", "\xE2\x80\xA9", R"("\u{2029}")"},
    {"no_break_space", "\xC2\xA0", R"("\u{a0}")"},
    {"ideographic_space", "\xE3\x80\x80", R"("\u{3000}")"},
    {"plain_space_kept", "a b", R"("a b")"},
    {"apostrophe_kept", "it's", R"("it's")"},
    {"persian_kept", "\xD8\xA8\xD8\xB1\xD9\x84\xDB\x8C\xDA\xA9\xD8\xB3",
     "\"\xD8\xA8\xD8\xB1\xD9\x84\xDB\x8C\xDA\xA9\xD8\xB3\""},
    {"emoji_kept", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
    {"empty", "", R"("")"},
    {"address", "https://app.velto.localhost/app/typing?a=1&b='x'#f",
     R"("https://app.velto.localhost/app/typing?a=1&b='x'#f")"},
    // A lone surrogate cannot be UTF-8; its bytes are not passed through into the script.
    {"encoded_surrogate_replaced", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
};

class QuoteTest : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteTest, QuotesAsTheTableSays) {
  EXPECT_EQ(windows::quote_script_string(GetParam().text), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(Table, QuoteTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<QuoteCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
