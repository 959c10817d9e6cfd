// Launching an installed program through a stand-in explorer.exe.

#include "tovani/launch.h"

#include <gtest/gtest.h>

#include "test_support.h"
#include "tovani/commands.h"

namespace tovani {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct NameCase {
  const char* label;
  std::string name;
  bool accepted;
};

class ProgramExeNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(ProgramExeNameTest, AcceptsProgramsButNotUninstallers) {
  EXPECT_EQ(is_program_exe_name(GetParam().name), GetParam().accepted);
}

// The ending ".exe" is needed and "unins" at the start refuses, both in any letter case.
// "Tool-Unins.exe" passes because the word is not at the start, and bytes that are not valid UTF-8
// do not spoil a name.
const NameCase kNameCases[] = {
    {"program", "tool.exe", true},
    {"upper_case", "TOOL.EXE", true},
    {"persian_name", "ولتو.exe", true},
    {"uninstaller", "unins000.exe", false},
    {"uninstall_upper", "Uninstall.exe", false},
    {"unins_anywhere_else", "Tool-Unins.exe", true},
    {"not_exe", "readme.txt", false},
    {"exe_inside", "tool.exe.config", false},
    {"bare_exe", ".exe", true},
    {"invalid_utf8", "t\xffool.exe", true},
};

INSTANTIATE_TEST_SUITE_P(Names, ProgramExeNameTest, testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.label); });

class LaunchTest : public testing::Test {
 protected:
  void SetUp() override { stand_ins.add("explorer.exe"); }

  // A folder with the platform's name in it, holding the given empty files.
  fs::path program_folder(const std::vector<std::string>& files) {
    // The name carries the word the command looks for, and its space shows that a path reaches
    // explorer.exe as one argument.
    const fs::path folder = scratch.path() / "Velto Tools";
    fs::create_directories(folder);
    for (const std::string& file : files) test::write_text(folder / file, "");
    return folder;
  }

  // The parameter hides the fixture's member of the same name, which holds the PATH override.
  webshell::Answer launch(const std::string& path) {
    return test::call(velto_tovani_launch, app, {{"path", path}});
  }

  // The result of the wait is dropped: if no record comes, the caller's comparison fails and shows
  // the empty list.
  std::vector<std::vector<std::string>> explorer_calls() {
    // explorer.exe is left running; give it a moment to write its record.
    (void)stand_ins.wait_for_calls("explorer.exe", 1);
    return stand_ins.calls("explorer.exe");
  }

  test::ScratchFolder scratch;
  test::StandIns stand_ins{scratch.path()};
  test::ScopedEnv path{"PATH", stand_ins.path_variable()};
  std::shared_ptr<webshell::testing::FakeApp> app = std::make_shared<webshell::testing::FakeApp>();
};

TEST_F(LaunchTest, FolderLaunchesTheFirstProgramInByteOrderSkippingUninstallers) {
  // Capital 'T' (0x54) sorts before small 't' (0x74), so Tool-Helper.exe comes ahead of tool.exe.
  const fs::path folder = program_folder({"Uninstall.exe", "tool.exe", "Tool-Helper.exe", "unins000.exe"});
  auto answer = launch(folder.string());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json(nullptr));
  using Calls = std::vector<std::vector<std::string>>;
  EXPECT_EQ(explorer_calls(), (Calls{{(folder / "Tool-Helper.exe").string()}}));
}

TEST_F(LaunchTest, FileWithOrWithoutQuotesLaunchesItself) {
  const fs::path program = program_folder({"typing.exe"}) / "typing.exe";
  ASSERT_TRUE(launch(program.string()));
  // Two quotes in front and one behind: they are stripped whatever their number, not as a matching
  // pair.
  ASSERT_TRUE(launch("\"\"" + program.string() + "\""));
  ASSERT_TRUE(stand_ins.wait_for_calls("explorer.exe", 2));
  using Calls = std::vector<std::vector<std::string>>;
  // The parentheses keep the commas inside the braces from splitting the macro's arguments. Both
  // records are equal, so it does not matter which launch wrote first.
  EXPECT_EQ(stand_ins.calls("explorer.exe"), (Calls{{program.string()}, {program.string()}}));
}

TEST_F(LaunchTest, PlatformWordMatchesInAnyCaseAndInPersian) {
  // Only the folder's name holds the word; app.exe does not, so the match must be made on the
  // path.
  for (const std::string name : {"VELTO-Typing", "ولتو"}) {
    const fs::path folder = scratch.path() / name;
    fs::create_directories(folder);
    test::write_text(folder / "app.exe", "");
    auto answer = launch(folder.string());
    EXPECT_TRUE(answer) << name << ": " << answer.error();
  }
  EXPECT_TRUE(stand_ins.wait_for_calls("explorer.exe", 2));
}

struct RefusalCase {
  const char* label;
  // A function, because the table is built before any fixture has made its scratch folder.
  std::function<std::string(const fs::path& scratch)> path;
  std::string error;
};

// Inherits SetUp, so explorer.exe can be found in each case and an empty record does not come from
// a missing program.
class LaunchRefusalTest : public LaunchTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(LaunchRefusalTest, RefusesWithoutStartingAnything) {
  auto answer = launch(GetParam().path(scratch.path()));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), GetParam().error);
  EXPECT_TRUE(stand_ins.calls("explorer.exe").empty());
}

// The rows fix the order of the checks: first the word, then whether the path exists, then whether
// a folder holds a program. An existing file without the word therefore gets the first error, and
// an uninstaller alone does not count as a program.
const RefusalCase kRefusalCases[] = {
    {"existing_program_without_the_word",
     [](const fs::path& scratch) {
       // This works only while the scratch folder's own path does not contain the word.
       test::write_text(scratch / "other.exe", "");
       return (scratch / "other.exe").string();
     },
     "not a Velto program"},
    {"word_only_in_quotes_stripped", [](const fs::path&) { return std::string("\"\""); },
     "not a Velto program"},
    {"nul_hides_an_existing_program_behind_the_word",
     [](const fs::path& scratch) {
       test::write_text(scratch / "tool", "");
       // The length 6 keeps the NUL and the five letters after it; a plain literal would add
       // nothing. A call that stops at the NUL would find the existing "tool".
       return (scratch / "tool").string() + std::string("\0velto", 6);
     },
     "not installed"},
    {"missing_path_with_the_word",
     [](const fs::path& scratch) { return (scratch / "velto" / "x.exe").string(); }, "not installed"},
    {"folder_without_a_program",
     [](const fs::path& scratch) {
       fs::create_directories(scratch / "velto");
       test::write_text(scratch / "velto" / "readme.txt", "");
       test::write_text(scratch / "velto" / "unins000.exe", "");
       return (scratch / "velto").string();
     },
     "no program in this folder"},
};

INSTANTIATE_TEST_SUITE_P(Paths, LaunchRefusalTest, testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(LaunchTest, MissingExplorerAnswersTheSystemError) {
  // This folder is never created, so the search for explorer.exe fails although the path itself
  // passes every check.
  test::ScopedEnv no_programs{"PATH", (scratch.path() / "empty").string()};
  const fs::path folder = program_folder({"tool.exe"});
  auto answer = launch(folder.string());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "No such file or directory (os error 2)");
}

TEST_F(LaunchTest, MissingPathArgumentIsRefused) {
  // Calls the command directly, since the launch helper takes only strings and the number 7 must
  // reach the argument check. The last argument is the command name that appears in the error.
  auto answer = test::call(velto_tovani_launch, app, {{"path", 7}}, "velto_tovani_launch");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "invalid args `path` for command `velto_tovani_launch`: expected a string");
}

}  // namespace
}  // namespace tovani
