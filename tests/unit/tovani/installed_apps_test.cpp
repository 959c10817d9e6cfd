// The installed-programs list: the location rule, reading PowerShell's output, and the whole
// query against a stand-in powershell.

#include "tovani/installed_apps.h"

#include <gtest/gtest.h>

#include "test_support.h"
#include "tovani/commands.h"

namespace tovani {
namespace {

using nlohmann::json;

struct LocationCase {
  const char* label;
  json element;
  json expected;
};

class FillInstallLocationTest : public testing::TestWithParam<LocationCase> {};

TEST_P(FillInstallLocationTest, FillsOnlyAnEmptyLocationFromTheIcon) {
  // Comparing the whole element also proves that the icon and other members are left as they were.
  EXPECT_EQ(fill_install_location(GetParam().element), GetParam().expected);
}

// The rows expect the icon without quotes, cut at the first comma, and then its parent folder:
// "/opt/a,b/c.exe" becomes "/opt/a" and gives "/opt". This is not what std::filesystem's
// parent_path gives in two cases: "/opt/velto/" yields "/opt" here, not "/opt/velto", and "/" has
// no parent rather than itself. Where no folder can be found the element stays as it was, so a
// missing location is not added as an empty one. Values that are not objects come back unchanged.
const LocationCase kLocationCases[] = {
    {"quoted_icon_with_index",
     {{"location", ""}, {"icon", "\"/opt/Velto Tool/tool.exe\",0"}},
     {{"location", "/opt/Velto Tool"}, {"icon", "\"/opt/Velto Tool/tool.exe\",0"}}},
    {"missing_location",
     {{"icon", "/opt/velto/app.exe"}},
     {{"location", "/opt/velto"}, {"icon", "/opt/velto/app.exe"}}},
    {"null_location",
     {{"location", nullptr}, {"icon", "/opt/velto/app.exe"}},
     {{"location", "/opt/velto"}, {"icon", "/opt/velto/app.exe"}}},
    {"bare_file_name",
     {{"location", ""}, {"icon", "tool.exe,1"}},
     {{"location", ""}, {"icon", "tool.exe,1"}}},
    {"many_quotes",
     {{"location", ""}, {"icon", "\"\"/opt/x/y.ico\"\""}},
     {{"location", "/opt/x"}, {"icon", "\"\"/opt/x/y.ico\"\""}}},
    {"index_cut_at_first_comma",
     {{"location", ""}, {"icon", "/opt/a,b/c.exe"}},
     {{"location", "/opt"}, {"icon", "/opt/a,b/c.exe"}}},
    {"file_in_root", {{"location", ""}, {"icon", "/tool.exe"}}, {{"location", "/"}, {"icon", "/tool.exe"}}},
    {"root_has_no_parent", {{"location", ""}, {"icon", "/"}}, {{"location", ""}, {"icon", "/"}}},
    {"empty_icon_has_no_parent", {{"icon", ""}}, {{"icon", ""}}},
    {"only_an_index", {{"location", ""}, {"icon", ",0"}}, {{"location", ""}, {"icon", ",0"}}},
    {"trailing_separator",
     {{"location", ""}, {"icon", "/opt/velto/"}},
     {{"location", "/opt"}, {"icon", "/opt/velto/"}}},
    {"location_kept",
     {{"location", "/srv/velto"}, {"icon", "/opt/x/y.exe"}},
     {{"location", "/srv/velto"}, {"icon", "/opt/x/y.exe"}}},
    {"icon_not_a_string", {{"location", ""}, {"icon", 5}}, {{"location", ""}, {"icon", 5}}},
    {"no_icon", {{"location", ""}, {"name", "x"}}, {{"location", ""}, {"name", "x"}}},
    {"not_an_object", json::array({1, 2}), json::array({1, 2})},
    {"a_string", "text", "text"},
};

INSTANTIATE_TEST_SUITE_P(Elements, FillInstallLocationTest, testing::ValuesIn(kLocationCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A braced list of pairs that start with a string becomes a JSON object. It has to be defined
// before the tables below, which call dump() on it while they are initialised.
const json kEntry = {{"key", "VeltoTyping"},
                     {"name", "Velto Typing"},
                     {"version", "2.5.0"},
                     {"location", "/opt/vt"},
                     {"icon", "/opt/vt/t.exe"}};

struct OutputCase {
  const char* label;
  std::string output;
  json expected;
};

class ParseInstalledAppsTest : public testing::TestWithParam<OutputCase> {};

TEST_P(ParseInstalledAppsTest, ReadsTheListOrNothing) {
  EXPECT_EQ(parse_installed_apps(GetParam().output), GetParam().expected);
}

// A lone object becomes a list of one; numbers, strings, null and broken JSON become the empty
// list, never an error. Byte order marks are skipped only at the very start, so one that follows a
// space makes the text unreadable. An invalid UTF-8 byte costs only itself: it turns into U+FFFD
// and the entry is kept.
const OutputCase kOutputCases[] = {
    {"array_with_mark_and_line_break", "\xEF\xBB\xBF[" + kEntry.dump() + "]\r\n", json::array({kEntry})},
    {"several_marks", "\xEF\xBB\xBF\xEF\xBB\xBF \n[]", json::array()},
    {"single_object", kEntry.dump() + "\n", json::array({kEntry})},
    {"unicode_white_space", "\xE2\x80\x83\xC2\xA0[]\xE3\x80\x80", json::array()},
    {"empty_array", "[]", json::array()},
    {"nothing", "", json::array()},
    {"only_white_space", " \r\n", json::array()},
    {"garbage", "Get-ItemProperty : access denied", json::array()},
    {"a_number", "42", json::array()},
    {"a_string", "\"velto\"", json::array()},
    {"null", "null", json::array()},
    {"truncated", "[{\"key\":\"a\"", json::array()},
    {"mark_inside_is_not_skipped", " \xEF\xBB\xBF[]", json::array()},
    {"invalid_utf8_replaced", "[{\"name\":\"a\xff\"}]", json::array({{{"name", "a\xEF\xBF\xBD"}}})},
    {"location_filled_in_list",
     R"([{"key":"k","name":"n","version":"1","location":"","icon":"\"/opt/velto/a.exe\",0"}])",
     json::array({{{"key", "k"},
                   {"name", "n"},
                   {"version", "1"},
                   {"location", "/opt/velto"},
                   {"icon", "\"/opt/velto/a.exe\",0"}}})},
    {"persian_text_kept", R"({"name":"ولتو تایپ"})", json::array({{{"name", "ولتو تایپ"}}})},
};

INSTANTIATE_TEST_SUITE_P(Outputs, ParseInstalledAppsTest, testing::ValuesIn(kOutputCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ParseInstalledAppsTest, MembersComeOutInByteOrder) {
  // The result is compared as text because JSON equality ignores member order. The input lists the
  // members in reverse, so keeping their order would fail here.
  const std::string text =
      parse_installed_apps(R"([{"version":"1","name":"n","location":"l","key":"k","icon":"i"}])").dump();
  EXPECT_EQ(text, R"([{"icon":"i","key":"k","location":"l","name":"n","version":"1"}])");
}

class InstalledCommandTest : public testing::Test {
 protected:
  test::ScratchFolder scratch;
  test::StandIns stand_ins{scratch.path()};
  test::ScopedEnv path{"PATH", stand_ins.path_variable()};
  std::shared_ptr<webshell::testing::FakeApp> app = std::make_shared<webshell::testing::FakeApp>();
};

TEST_F(InstalledCommandTest, RunsTheScriptThroughPowerShellAndAnswersTheList) {
  stand_ins.add("powershell", 0, "\xEF\xBB\xBF[" + kEntry.dump() + "]\r\n");
  auto answer = test::call(velto_tovani_installed, app);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json::array({kEntry}));

  // The script crosses the process boundary unchanged: backslashes, quotes, Persian and all.
  const auto calls = stand_ins.calls("powershell");
  // Exactly one start is expected, and stopping here keeps calls[0] below from reading an empty
  // list.
  ASSERT_EQ(calls.size(), 1u);
  // The script must arrive as one argument and come last, since PowerShell takes everything after
  // -Command as the command.
  const std::vector<std::string> expected = {"-NoProfile",       "-NonInteractive",
                                             "-ExecutionPolicy", "Bypass",
                                             "-Command",         std::string(kInstalledAppsScript)};
  EXPECT_EQ(calls[0], expected);
}

struct PowerShellCase {
  const char* label;
  int exit_code;
  std::string output;
  json list;
};

// Adds only the parameter interface, because InstalledCommandTest already derives from
// testing::Test and TestWithParam would bring in a second copy of that base.
class InstalledOutputTest : public InstalledCommandTest,
                            public testing::WithParamInterface<PowerShellCase> {};

TEST_P(InstalledOutputTest, AnswersWhatPowerShellPrinted) {
  stand_ins.add("powershell", GetParam().exit_code, GetParam().output);
  auto answer = test::call(velto_tovani_installed, app);
  // Every row must succeed, even those with garbage or a failing exit status; the difference shows
  // only in the list.
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, GetParam().list);
}

// The exit status has no say: a run that ends with 1 but prints a readable entry still gives that
// entry.
const PowerShellCase kPowerShellCases[] = {
    {"array_after_a_mark", 0, "\xEF\xBB\xBF[" + kEntry.dump() + "," + kEntry.dump() + "]\r\n",
     json::array({kEntry, kEntry})},
    {"single_object", 0, kEntry.dump() + "\r\n", json::array({kEntry})},
    {"failed_exit_status_ignored", 1, kEntry.dump(), json::array({kEntry})},
    {"garbage", 0, "Get-ItemProperty : Cannot find path", json::array()},
    {"nothing", 0, "", json::array()},
};

INSTANTIATE_TEST_SUITE_P(Outputs, InstalledOutputTest, testing::ValuesIn(kPowerShellCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(InstalledCommandTest, MissingPowerShellGivesTheEmptyList) {
  test::ScopedEnv only_stand_ins{"PATH", stand_ins.path_variable(/*keep_system=*/false)};
  auto answer = test::call(velto_tovani_installed, app);
  ASSERT_TRUE(answer) << answer.error();
  // A program that cannot be started gives the same answer as one that prints nothing, so a caller
  // cannot tell the two apart.
  EXPECT_EQ(*answer, json::array());
}

}  // namespace
}  // namespace tovani
