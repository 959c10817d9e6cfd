/*
 * Checks how the installer's language is read from the registry through the reg command. A
 * StandInReg object gives set answers to the first and second call and records the arguments, so
 * the tests see both the language found and which keys were asked. The publisher's key comes
 * first, if there is a publisher, then the key named by the identifier's second part; the first
 * answer ending in a number settles it.
 */
#include "main/installer_language.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "stand_in_reg.h"

namespace {

using Args = std::vector<std::string>;

const webshell::AppConfig kEdition{"io.velto.desktop.typing", "Velto-typing", "2.5.0", std::nullopt,
                                   "brellix-app"};
const webshell::AppConfig kWithPublisher{"io.velto.desktop.typing", "Velto-typing", "2.5.0", "Acme Soft",
                                         "brellix-app"};

const Args kPublisherQuery{"query", "HKCU\\Software\\Acme Soft\\Velto-typing", "/v", "Installer Language"};
const Args kIdentifierQuery{"query", "HKCU\\Software\\velto\\Velto-typing", "/v", "Installer Language"};

constexpr const char* kRegLines =
    "\r\nHKEY_CURRENT_USER\\Software\\velto\\Velto-typing\r\n"
    "    Installer Language    REG_SZ    %s\r\n\r\n\r\n";

std::string reg_listing(const std::string& value) {
  std::string text = kRegLines;
  text.replace(text.find("%s"), 2, value);
  return text;
}

struct RegCase {
  const char* name;
  std::string first_answer;   // for the publisher candidate
  std::string second_answer;  // for the identifier's candidate
  std::string language;
  size_t calls;
};

// Test names show the case's name, not its bytes.
void PrintTo(const RegCase& c, std::ostream* os) {
  *os << c.name;
}

// The last piece split off at white space counts if it is a decimal number up to 4294967295, with
// at most one plus in front. 1065 is 1024 + 41 and 2089 is 2048 + 41; a Windows language number
// keeps the language in its low ten bits, so both are Persian. 1031 names another language and
// gives an empty result at once, whereas no number moves on to the second key. The no-break space
// literal is split because its hex escape would otherwise take in the digits 1065.
const RegCase kCases[] = {
    {"persian", reg_listing("1065"), "", "fa", 1},
    {"persian_with_plus", reg_listing("+1065"), "", "fa", 1},
    {"english", reg_listing("1033"), "", "en", 1},
    {"arabic", reg_listing("1025"), "", "ar", 1},
    {"persian_any_sublanguage", "2089", "", "fa", 1},
    // A number ends the search even when it names no language of ours.
    {"german_ends_the_search", reg_listing("1031"), reg_listing("1065"), "", 1},
    {"largest_number", "4294967295", reg_listing("1065"), "", 1},
    {"minus_is_no_number", reg_listing("-1065"), reg_listing("1033"), "en", 2},
    {"hex_is_no_number", reg_listing("0x429"), reg_listing("1025"), "ar", 2},
    {"too_large_is_no_number", reg_listing("4294967296"), reg_listing("1065"), "fa", 2},
    {"sign_alone_is_no_number", "+", reg_listing("1065"), "fa", 2},
    {"double_plus_is_no_number", "++1065", reg_listing("1065"), "fa", 2},
    {"letters_is_no_number", "ERROR: The system was unable to find the specified registry key or value.",
     "1065", "fa", 2},
    {"no_output", "", reg_listing("1033"), "en", 2},
    {"only_white_space", " \r\n\t ", "1033", "en", 2},
    {"unicode_white_space_splits",
     "REG_SZ\xC2\xA0"
     "1065",
     "", "fa", 1},
    {"invalid_utf8_stays_in_piece", "REG_SZ 1065\xFF", "1033", "en", 2},
    {"nothing_anywhere", "", "", "", 2},
};

class InstallerLanguageTest : public testing::TestWithParam<RegCase> {
 protected:
  StandInReg reg;
};

TEST_P(InstallerLanguageTest, ReadsTheLastPieceOfRegsOutput) {
  const auto& c = GetParam();
  reg.answer(1, c.first_answer);
  reg.answer(2, c.second_answer);
  EXPECT_EQ(shell::installer_language(kWithPublisher), c.language);
  const auto calls = reg.calls();
  // Stops the test before calls[0] is read if reg was not run as often as expected.
  ASSERT_EQ(calls.size(), c.calls);
  EXPECT_EQ(calls[0], kPublisherQuery);
  if (calls.size() > 1) {
    EXPECT_EQ(calls[1], kIdentifierQuery);
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, InstallerLanguageTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RegCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(InstallerLanguage, EditionAsksUnderTheIdentifiersSecondPart) {
  StandInReg reg;
  reg.answer(1, reg_listing("1065"));
  EXPECT_EQ(shell::installer_language(kEdition), "fa");
  EXPECT_EQ(reg.calls(), std::vector<Args>{kIdentifierQuery});
}

// The second part of io..typing is empty, not absent, so the key is still asked, with two
// backslashes in a row.
TEST(InstallerLanguage, EmptyIdentifierPartIsStillACandidate) {
  StandInReg reg;
  reg.answer(1, "1033");
  const webshell::AppConfig doubled_dot{"io..typing", "Velto-typing", "2.5.0", std::nullopt, "brellix-app"};
  EXPECT_EQ(shell::installer_language(doubled_dot), "en");
  const std::vector<Args> expected{{"query", "HKCU\\Software\\\\Velto-typing", "/v", "Installer Language"}};
  EXPECT_EQ(reg.calls(), expected);
}

// No publisher and no second part leave no key to ask, so reg is not started although an answer is
// ready.
TEST(InstallerLanguage, IdentifierWithoutDotDoesNotRunReg) {
  StandInReg reg;
  reg.answer(1, "1065");
  const webshell::AppConfig no_dot{"typing", "Velto-typing", "2.5.0", std::nullopt, "brellix-app"};
  EXPECT_EQ(shell::installer_language(no_dot), "");
  EXPECT_TRUE(reg.calls().empty());
}

// A reg that cannot be run counts as no answer, and the result is the empty string.
TEST(InstallerLanguage, MissingRegGivesNoLanguage) {
  StandInReg reg;
  reg.remove();
  EXPECT_EQ(shell::installer_language(kWithPublisher), "");
}

}  // namespace
