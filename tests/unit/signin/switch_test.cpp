#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "signin/signin_switch.h"
#include "signin_shell_fixture.h"

namespace signin_shell_test {
namespace {

struct SwitchCase {
  std::string name;
  std::optional<std::string> value;
  bool on;
};

void PrintTo(const SwitchCase& c, std::ostream* os) {
  *os << c.name;
}

const SwitchCase kSwitchCases[] = {
    {"unset", std::nullopt, true},
    {"zero", "0", false},
    {"zero_with_spaces", " 0 ", false},
    {"zero_with_tab_and_line_feed", "\t0\n", false},
    {"zero_with_unicode_spaces", "\u00a00\u2003", false},
    {"double_zero", "00", true},
    {"empty", "", true},
    {"false_word", "false", true},
    {"one", "1", true},
    {"zero_with_inner_space", "0 0", true},
    {"not_utf8",
     "\xff"
     "0",
     true},
};

class SwitchTest : public SigninShellTest, public testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchTest, OffOnlyForAZeroBetweenWhiteSpace) {
  set_switch(GetParam().value);
  EXPECT_EQ(signin::shared_signin_enabled(), GetParam().on);
}

TEST_F(SigninShellTest, SwitchIsReadAfreshAtEveryCall) {
  set_switch("0");
  EXPECT_FALSE(signin::shared_signin_enabled());
  set_switch("2");
  EXPECT_TRUE(signin::shared_signin_enabled());
}

INSTANTIATE_TEST_SUITE_P(Values, SwitchTest, testing::ValuesIn(kSwitchCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace signin_shell_test
