/*
 * Checks glob_match against a table of glob and label pairs, one parameterized test per row.
 * Together the rows fix a match that covers the whole label, respects case and gives special
 * meaning to `*` alone, which may also stand for nothing.
 */
#include "webshell/glob.h"

#include <gtest/gtest.h>

#include <string>

namespace webshell {
namespace {

struct GlobCase {
  const char* name;
  const char* glob;
  const char* label;
  bool matches;
};

// In two_stars_backtrack the first `*` takes `x` and the second must take `yab`, so that the last
// `ab` ends the label. Settling for the first `ab` after `y` would leave two characters over and
// wrongly report no match.
const GlobCase kGlobCases[] = {
    {"exact", "main", "main", true},
    {"case_matters", "main", "Main", false},
    {"longer_label", "main", "main2", false},
    {"shorter_label", "main", "mai", false},
    {"star_empty_run", "velto-battle-*", "velto-battle-", true},
    {"star_digit", "velto-battle-*", "velto-battle-1", true},
    {"star_word", "velto-battle-*", "velto-battle-arena-2", true},
    {"missing_hyphen", "velto-battle-*", "velto-battle", false},
    {"prefix_elsewhere", "velto-battle-*", "x-velto-battle-1", false},
    {"private_any", "private-*", "private-abc", true},
    {"private_bare", "private-*", "private", false},
    {"star_alone", "*", "", true},
    {"star_in_middle", "a*z", "abcz", true},
    {"star_in_middle_no_end", "a*z", "abczy", false},
    {"two_stars_backtrack", "*ab*ab", "xabyabab", true},
    {"question_mark_is_literal", "ma?n", "main", false},
    {"question_mark_itself", "ma?n", "ma?n", true},
    {"bracket_is_literal", "[m]ain", "main", false},
    {"empty_glob", "", "", true},
    {"empty_glob_label", "", "main", false},
};

class GlobTest : public testing::TestWithParam<GlobCase> {};

TEST_P(GlobTest, Matches) {
  EXPECT_EQ(glob_match(GetParam().glob, GetParam().label), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(Globs, GlobTest, testing::ValuesIn(kGlobCases),
                         [](const testing::TestParamInfo<GlobCase>& info) {
                           // GoogleTest needs these names to be unique and made of letters, digits
                           // and underscores.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace webshell
