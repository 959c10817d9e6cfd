// The password rule and the PowerShell scripts. The scripts are read back the way PowerShell
// and the engine's C runtime read them, so a password can be shown to stay inside its literal
// and to reach the engine as one unchanged argument.

#include "remote/scripts.h"

#include <gtest/gtest.h>

#include <array>

namespace remote {
namespace {

using Strings = std::vector<std::string>;

struct PasswordCase {
  const char* label;
  std::string password;
  bool allowed;
};

std::string repeat(std::string_view unit, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out.append(unit);
  return out;
}

class PasswordRuleTest : public testing::TestWithParam<PasswordCase> {};

TEST_P(PasswordRuleTest, KeepsTheRule) {
  EXPECT_EQ(password_allowed(GetParam().password), GetParam().allowed);
}

const PasswordCase kPasswordCases[] = {
    {"seven_characters", "abcdefg", false},
    {"eight_characters", "abcdefgh", true},
    {"empty", "", false},
    {"eight_two_byte_letters", repeat("\xd8\xb3", 8), true},
    {"seven_two_byte_letters_fourteen_bytes", repeat("\xd8\xb3", 7), false},
    {"four_emoji_sixteen_bytes", repeat("\xf0\x9f\x98\x80", 4), false},
    {"ascii_128", repeat("a", 128), true},
    {"ascii_129", repeat("a", 129), false},
    {"three_byte_42_is_126_bytes", repeat("\xe2\x82\xac", 42), true},
    {"three_byte_43_is_129_bytes", repeat("\xe2\x82\xac", 43), false},
    {"double_quote", "abcd\"efgh", false},
    {"apostrophe", "abcd'efgh", false},
    {"left_single_quote", "abcd\u2018efgh", false},
    {"right_single_quote", "abcd\u2019efgh", false},
    {"low_single_quote", "abcd\u201aefgh", false},
    {"reversed_single_quote", "abcd\u201befgh", false},
    {"typographic_double_quotes_pass", "abcd\u201c\u201defgh", true},
    {"backtick_dollar_semicolon_pass", "`$(x);`n", true},
    {"spaces_and_backslash_pass", "pass word\\", true},
    {"invalid_utf8", "abcdefg\xff", false},
    {"nul", std::string("abcd\0efgh", 9), false},
    {"tab", "abcd\tefgh", false},
    {"line_feed", "abcdefgh\n", false},
    {"carriage_return", "abcd\refgh", false},
    {"unit_separator",
     "abcd\x1f"
     "efgh",
     false},
    {"delete",
     "abcd\x7f"
     "efgh",
     false},
    {"space_and_tilde_pass", "abcd ~efgh", true},
};

INSTANTIATE_TEST_SUITE_P(Passwords, PasswordRuleTest, testing::ValuesIn(kPasswordCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- Reading the scripts back ----------------------------------------------------------------

constexpr std::array<std::string_view, 5> kQuotes = {"'", "\u2018", "\u2019", "\u201a", "\u201b"};

std::size_t quote_at(std::string_view text, std::size_t at) {
  for (std::string_view q : kQuotes)
    if (text.substr(at, q.size()) == q) return q.size();
  return 0;
}

// PowerShell's reading: outside a literal every character is code; a single quote of any kind
// opens a literal, in which two quotes in a row stand for the second one and a lone quote
// closes it. Gives the code with each literal cut out, and the literals' values.
struct ReadScript {
  std::string code;
  Strings literals;
  bool unterminated = false;
};

ReadScript read_script(std::string_view script) {
  ReadScript read;
  std::size_t at = 0;
  while (at < script.size()) {
    const std::size_t open = quote_at(script, at);
    if (open == 0) {
      read.code += script[at++];
      continue;
    }
    at += open;
    std::string value;
    bool closed = false;
    while (at < script.size()) {
      const std::size_t q = quote_at(script, at);
      if (q == 0) {
        value += script[at++];
        continue;
      }
      const std::size_t next = quote_at(script, at + q);
      if (next == 0) {
        at += q;
        closed = true;
        break;
      }
      value.append(script.substr(at + q, next));
      at += q + next;
    }
    read.unterminated = read.unterminated || !closed;
    read.literals.push_back(std::move(value));
  }
  return read;
}

// The C runtime's split of a command line's arguments: white space separates outside quotes;
// 2n backslashes before a quote give n and the quote toggles quoting (a doubled quote inside
// quotes is a literal quote); 2n+1 give n and a literal quote; other backslashes are literal.
Strings split_command_line(std::string_view line) {
  Strings args;
  std::size_t at = 0;
  while (true) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at >= line.size()) break;
    std::string arg;
    bool quoted = false;
    while (at < line.size()) {
      const char c = line[at];
      if (!quoted && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        std::size_t n = 0;
        while (at < line.size() && line[at] == '\\') ++n, ++at;
        if (at < line.size() && line[at] == '"') {
          arg.append(n / 2, '\\');
          if (n % 2 == 1) {
            arg += '"';
            ++at;
          }
        } else {
          arg.append(n, '\\');
        }
        continue;
      }
      if (c == '"') {
        if (quoted && at + 1 < line.size() && line[at + 1] == '"') {
          arg += '"';
          at += 2;
          continue;
        }
        quoted = !quoted;
        ++at;
        continue;
      }
      arg += c;
      ++at;
    }
    args.push_back(std::move(arg));
  }
  return args;
}

TEST(ScriptReaderTest, ReadsLiteralsAndSplitsCommandLines) {
  // The readers themselves, on texts whose reading is known.
  const ReadScript read = read_script("a 'b''c' d \u2018e\u2019\u2019f\u2019 'g");
  EXPECT_EQ(read.code, "a  d  ");
  EXPECT_EQ(read.literals, (Strings{"b'c", "e\u2019f", "g"}));
  EXPECT_TRUE(read.unterminated);
  EXPECT_EQ(split_command_line(R"(a "b c" d\\"e f" g\"h "i\\" j\k)"),
            (Strings{"a", "b c", "d\\e f", "g\"h", "i\\", "j\\k"}));
}

// ---- The scripts -------------------------------------------------------------------------------

const std::string kEngine = "C:\\Program Files\\VeltoRemoteDesktop\\VeltoRemoteDesktop.exe";

TEST(InstallServiceScriptTest, StartsTheEngineElevatedWithoutWaiting) {
  EXPECT_EQ(install_service_script(kEngine),
            "Start-Process -FilePath 'C:\\Program Files\\VeltoRemoteDesktop\\VeltoRemoteDesktop.exe' "
            "-ArgumentList '--install-service' -Verb RunAs -WindowStyle Hidden");
}

TEST(InstallServiceScriptTest, QuotesInTheEnginePathStayInsideTheLiteral) {
  // A path's bytes need not be UTF-8: a quote right after a cut-off sequence is still a quote.
  for (const std::string path : {"/home/o'neil/\u2019; Stop-Computer; \u2018/$(x)/VeltoRemoteDesktop.exe",
                                 "/home/\xe2\u2019; Stop-Computer; \xf0\x9f'\x80\u201b/$(x)/x.exe"}) {
    const ReadScript read = read_script(install_service_script(path));
    EXPECT_FALSE(read.unterminated) << path;
    EXPECT_EQ(read.code, "Start-Process -FilePath  -ArgumentList  -Verb RunAs -WindowStyle Hidden");
    EXPECT_EQ(read.literals, (Strings{path, "--install-service"}));
  }
}

TEST(SetPasswordScriptTest, ExactTextForASpacedPasswordEndingInABackslash) {
  EXPECT_EQ(set_password_script(kEngine, "pass word\\"),
            "Start-Process -FilePath 'C:\\Program Files\\VeltoRemoteDesktop\\VeltoRemoteDesktop.exe' "
            "-ArgumentList '--password \"pass word\\\\\"' -Verb RunAs -WindowStyle Hidden -Wait");
}

class HostilePasswordTest : public testing::TestWithParam<std::string> {};

TEST_P(HostilePasswordTest, StaysDataAndReachesTheEngineUnchanged) {
  const std::string& password = GetParam();
  ASSERT_TRUE(password_allowed(password)) << "a case the rule refuses tests nothing here";
  const ReadScript read = read_script(set_password_script(kEngine, password));
  EXPECT_FALSE(read.unterminated);
  EXPECT_EQ(read.code, "Start-Process -FilePath  -ArgumentList  -Verb RunAs -WindowStyle Hidden -Wait");
  ASSERT_EQ(read.literals.size(), 2u);
  EXPECT_EQ(read.literals[0], kEngine);
  EXPECT_EQ(split_command_line(read.literals[1]), (Strings{"--password", password}));
}

INSTANTIATE_TEST_SUITE_P(Passwords, HostilePasswordTest,
                         testing::Values("$(Remove-Item -Recurse C:\\)", "`$env:TEMP`n`0; calc.exe",
                                         "secret; Stop-Computer -Force", "a b  c   d", "ends with\\",
                                         "two\\\\ x\\\\", "\\\\server\\share", "@(1,2) & | > < %PATH% ^& !x!",
                                         "\u201cfancy\u201d \u201edouble\u201f", "رمز عبور ولتو",
                                         "line`nbreak`r`n", "--install-service"));

}  // namespace
}  // namespace remote
