#include "platform/windows_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// Splits a command line the way the Windows C runtime does for argv[1..], so the quoting can be
// checked by its round trip as well as by its text.
std::vector<std::string> split_like_windows(const std::string& line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') {
        ++backslashes;
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          arg += '"';
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(backslashes, '\\');
        if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) arg += line[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

struct QuoteCase {
  const char* name;
  std::string argument;
  std::string quoted;
};

class QuoteTest : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteTest, QuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(quote_windows_argument(GetParam().argument), GetParam().quoted);
  EXPECT_EQ(split_like_windows(quote_windows_argument(GetParam().argument)),
            std::vector<std::string>{GetParam().argument});
}

const QuoteCase kQuoteCases[] = {
    {"plain", "msiexec", "msiexec"},
    {"empty", "", "\"\""},
    {"space", "C:\\Program Files\\Velto\\tool.exe", "\"C:\\Program Files\\Velto\\tool.exe\""},
    {"tab", "a\tb", "\"a\tb\""},
    {"inner_quote", "say \"hi\"", "\"say \\\"hi\\\"\""},
    {"backslashes_before_quote", "a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
    {"trailing_backslash_with_space", "C:\\dir with space\\", "\"C:\\dir with space\\\\\""},
    {"trailing_backslash_plain", "C:\\dir\\", "C:\\dir\\"},
    {"lone_quote", "\"", "\"\\\"\""},
    {"unicode", "ولتو tool", "\"ولتو tool\""},
};

INSTANTIATE_TEST_SUITE_P(WindowsCommandLine, QuoteTest, testing::ValuesIn(kQuoteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowsCommandLineTest, JoinsQuotedArgumentsThatSplitBackTheSame) {
  std::vector<std::string> args = {"cmd", "/C",      "start", "", "/wait", "C:\\Users\\A B\\x.exe",
                                   "/S",  "p\\\"q\\"};
  std::string line = windows_command_line(args);
  EXPECT_EQ(line, "cmd /C start \"\" /wait \"C:\\Users\\A B\\x.exe\" /S \"p\\\\\\\"q\\\\\"");
  EXPECT_EQ(split_like_windows(line), args);
}

}  // namespace
}  // namespace platform
