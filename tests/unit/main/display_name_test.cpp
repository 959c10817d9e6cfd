/*
 * Checks which title the program shows for the locale set in the environment: the Persian one for
 * Persian, Brellix otherwise. Each case starts with the four variables unset, sets those it gives
 * a value for, asks app_display_name() and then puts the environment back.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "main/startup.h"
#include "platform/environment.h"

namespace {

constexpr const char* kPersian = "برلیکس";

// An empty optional leaves the variable unset, which is not the same as an empty string: the case
// empty_lc_all_ignored sets LC_ALL to nothing and expects the search to go on.
struct LocaleCase {
  const char* name;
  std::optional<std::string> language, lc_all, lc_messages, lang;
  std::string title;
};

// Test names show the case's name, not its bytes.
void PrintTo(const LocaleCase& c, std::ostream* os) {
  *os << c.name;
}

// LC_ALL beats LC_MESSAGES, which beats LANG. LANGUAGE goes before them all, by its first entry,
// but only where a locale other than C is set. The language code must be fa as a whole, in upper
// or lower case, so FA_IR counts and fax does not.
const LocaleCase kCases[] = {
    {"lang_persian_iran", {}, {}, {}, "fa_IR.UTF-8", kPersian},
    {"lang_persian_bare", {}, {}, {}, "fa", kPersian},
    {"lang_persian_afghanistan", {}, {}, {}, "fa_AF.UTF-8", kPersian},
    {"lang_english", {}, {}, {}, "en_US.UTF-8", "Brellix"},
    {"lang_arabic", {}, {}, {}, "ar_EG.UTF-8", "Brellix"},
    {"nothing_set", {}, {}, {}, {}, "Brellix"},
    {"lc_messages_over_lang", {}, {}, "fa_IR.UTF-8", "en_US.UTF-8", kPersian},
    {"lc_all_over_lc_messages", {}, "en_US.UTF-8", "fa_IR.UTF-8", {}, "Brellix"},
    {"empty_lc_all_ignored", {}, "", "fa_IR.UTF-8", {}, kPersian},
    {"language_over_locale", "fa:en", {}, {}, "en_US.UTF-8", kPersian},
    {"language_first_entry_only", "en:fa", {}, {}, "fa_IR.UTF-8", "Brellix"},
    // gettext ignores LANGUAGE under the C locale.
    {"language_ignored_under_c", "fa", "C", {}, {}, "Brellix"},
    {"language_ignored_without_locale", "fa", {}, {}, {}, "Brellix"},
    {"upper_case_code", {}, {}, {}, "FA_IR", kPersian},
    {"persian_prefix_of_other_code", {}, {}, {}, "fax", "Brellix"},
};

class DisplayNameTest : public testing::TestWithParam<LocaleCase> {
 protected:
  // The environment belongs to the whole process. Saving in the order of kNames lets TearDown pair
  // saved_[i] with its name.
  void SetUp() override {
    for (const char* name : kNames) {
      saved_.push_back(platform::get_env(name));
      platform::unset_env(name);
    }
  }
  void TearDown() override {
    for (size_t i = 0; i < std::size(kNames); ++i) {
      if (saved_[i])
        platform::set_env(kNames[i], *saved_[i]);
      else
        platform::unset_env(kNames[i]);
    }
  }
  static void set(const char* name, const std::optional<std::string>& value) {
    if (value) platform::set_env(name, *value);
  }
  static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::optional<std::string>> saved_;
};

TEST_P(DisplayNameTest, FollowsTheMessageLocale) {
  const auto& c = GetParam();
  set("LANGUAGE", c.language);
  set("LC_ALL", c.lc_all);
  set("LC_MESSAGES", c.lc_messages);
  set("LANG", c.lang);
  EXPECT_EQ(shell::app_display_name(), c.title);
}

INSTANTIATE_TEST_SUITE_P(Locales, DisplayNameTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LocaleCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
