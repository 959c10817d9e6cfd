#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/utf8_text.h"
#include "unit_support.h"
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
    // "\01" would be an octal escape, an error in strict code.
    {"nul_before_digit",
     std::string("a\0"
                 "1",
                 3),
     R"("a\u{0}1")"},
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
    // Neither an end tag nor a comment opening can form inside a script element.
    {"less_than", "a<b", R"("a\u003cb")"},
    {"end_of_script", "x</script><!--<script>", R"("x\u003c/script>\u003c!--\u003cscript>")"},
    {"address", "https://app.velto.localhost/app/typing?a=1&b='x'#f",
     R"("https://app.velto.localhost/app/typing?a=1&b='x'#f")"},
    // A lone surrogate cannot be UTF-8; its bytes are not passed through into the script.
    {"encoded_surrogate_replaced", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    // A cut-off sequence is one ill-formed part; the byte after it is read on its own.
    {"truncated_sequence_replaced_once",
     "\xE2\x80"
     "a",
     "\"\xEF\xBF\xBD"
     "a\""},
    {"stray_byte_replaced", "a\xFF\"", "\"a\xEF\xBF\xBD\\\"\""},
};

class QuoteTest : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteTest, QuotesAsTheTableSays) {
  EXPECT_EQ(windows::quote_script_string(GetParam().text), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(Table, QuoteTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<QuoteCase>& info) {
                           return std::string(info.param.name);
                         });

std::string hex_of(std::string_view bytes) {
  std::string hex;
  for (const unsigned char c : bytes) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", c);
    hex += pair;
  }
  return hex;
}

// What a real script engine, in strict code, reads from each literal is the text itself, with
// U+FFFD for every ill-formed part.
TEST(QuoteReadBackTest, AScriptEngineReadsBackEveryLiteralAsTheText) {
  std::vector<std::string> texts;
  for (const QuoteCase& c : kCases) texts.push_back(c.text);
  texts.push_back("https://h/\\p\"q'\n\r\xE2\x80\xA8\xE2\x80\xA9</script>\xD9\x88?a=1&b=2#f");
  texts.push_back(
      std::string("\0\0"
                  "7\x01\x1f\x7f\xC2\x80\xF4\x8F\xBF\xBF\xF4\x90\x80\x80\xC0\xAF",
                  18));
  texts.push_back("\\u0041\\x41\\\n${x}`");

  test_support::ScratchFolder scratch;
  std::string script = "\"use strict\";\nconst texts = [\n";
  for (const std::string& text : texts) script += windows::quote_script_string(text) + ",\n";
  script +=
      "];\nprocess.stdout.write(texts.map((t) => Buffer.from(t, 'utf8').toString('hex')).join('\\n'));\n";
  const auto path = scratch.path() / "read.js";
  test_support::write_text(path, script);
  auto ran = platform::run({.program = "node",
                            .args = {path.string()},
                            .stdout_mode = platform::Stdio::Capture,
                            .stderr_mode = platform::Stdio::Capture});
  if (!ran) GTEST_SKIP() << "no script engine: " << ran.error().text();
  ASSERT_TRUE(ran->status.success()) << ran->stderr_text;

  std::string expected;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) expected += '\n';
    expected += hex_of(platform::lossy_utf8(texts[i]));
  }
  EXPECT_EQ(ran->stdout_text, expected);
}

}  // namespace
