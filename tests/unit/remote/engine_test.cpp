// Finding the engine, running it with its flag, running PowerShell, and reading the engine's
// status line.

#include "remote/engine.h"

#include <gtest/gtest.h>

#include <map>

#include "test_support.h"

namespace remote {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Paths = std::vector<fs::path>;
using Calls = std::vector<std::vector<std::string>>;

struct CandidateCase {
  const char* label;
  std::optional<fs::path> executable;
  std::map<std::string, std::string> env;
  Paths candidates;
};

class EngineCandidatesTest : public testing::TestWithParam<CandidateCase> {};

TEST_P(EngineCandidatesTest, ListsThePlacesInOrder) {
  const auto& env = GetParam().env;
  const EnvLookup lookup = [&](const std::string& name) -> std::optional<std::string> {
    auto found = env.find(name);
    if (found == env.end()) return std::nullopt;
    return found->second;
  };
  EXPECT_EQ(engine_candidates(GetParam().executable, lookup), GetParam().candidates);
}

const CandidateCase kCandidateCases[] = {
    {"beside_program_then_both_folders_both_spellings",
     "/opt/brellix/brellix",
     {{"ProgramFiles", "/pf"}, {"ProgramW6432", "/pw"}},
     {"/opt/brellix/engine/veltoremotedesktop.exe", "/pf/VeltoRemoteDesktop/VeltoRemoteDesktop.exe",
      "/pf/VeltoRemoteDesktop/veltoremotedesktop.exe", "/pw/VeltoRemoteDesktop/VeltoRemoteDesktop.exe",
      "/pw/VeltoRemoteDesktop/veltoremotedesktop.exe"}},
    {"no_executable_path",
     std::nullopt,
     {{"ProgramW6432", "/pw"}},
     {"/pw/VeltoRemoteDesktop/VeltoRemoteDesktop.exe", "/pw/VeltoRemoteDesktop/veltoremotedesktop.exe"}},
    {"executable_without_parent", fs::path("brellix"), {}, {}},
    {"nothing_set", "/opt/brellix/brellix", {}, {"/opt/brellix/engine/veltoremotedesktop.exe"}},
    {"non_unicode_value_skipped",
     "/opt/b/brellix",
     {{"ProgramFiles", "/p\xff"}, {"ProgramW6432", "/pw"}},
     {"/opt/b/engine/veltoremotedesktop.exe", "/pw/VeltoRemoteDesktop/VeltoRemoteDesktop.exe",
      "/pw/VeltoRemoteDesktop/veltoremotedesktop.exe"}},
    {"unicode_value_used",
     std::nullopt,
     {{"ProgramFiles", "/برنامه"}},
     {"/برنامه/VeltoRemoteDesktop/VeltoRemoteDesktop.exe",
      "/برنامه/VeltoRemoteDesktop/veltoremotedesktop.exe"}},
    {"empty_value_is_a_value",
     std::nullopt,
     {{"ProgramFiles", ""}},
     {"VeltoRemoteDesktop/VeltoRemoteDesktop.exe", "VeltoRemoteDesktop/veltoremotedesktop.exe"}},
};

INSTANTIATE_TEST_SUITE_P(Places, EngineCandidatesTest, testing::ValuesIn(kCandidateCases),
                         [](const auto& info) { return std::string(info.param.label); });

class FindEngineTest : public testing::Test {
 protected:
  fs::path file(const fs::path& relative) {
    test::write_text(scratch.path() / relative, "engine");
    return scratch.path() / relative;
  }

  test::ScratchFolder scratch;
};

TEST_F(FindEngineTest, EngineBesideTheProgramWinsOverProgramFiles) {
  const fs::path beside = file("app/engine/veltoremotedesktop.exe");
  file("pf/VeltoRemoteDesktop/VeltoRemoteDesktop.exe");
  const auto env = [&](const std::string& name) -> std::optional<std::string> {
    if (name == "ProgramFiles") return (scratch.path() / "pf").string();
    return std::nullopt;
  };
  EXPECT_EQ(first_engine(engine_candidates(scratch.path() / "app" / "brellix", env)), beside);
}

TEST_F(FindEngineTest, FolderOfTheEngineNameAndBrokenLinkAreSkippedLinkToFileCounts) {
  fs::create_directories(scratch.path() / "a.exe");
  fs::create_symlink(scratch.path() / "missing", scratch.path() / "b.exe");
  const fs::path target = file("target");
  fs::create_symlink(target, scratch.path() / "c.exe");
  file("d.exe");
  const Paths candidates = {scratch.path() / "none.exe", scratch.path() / "a.exe", scratch.path() / "b.exe",
                            scratch.path() / "c.exe", scratch.path() / "d.exe"};
  EXPECT_EQ(first_engine(candidates), scratch.path() / "c.exe");
  EXPECT_EQ(first_engine({candidates.begin(), candidates.begin() + 3}), std::nullopt);
}

TEST_F(FindEngineTest, LowerCaseNameIsFoundInTheProgramFilesFolder) {
  const fs::path lower = file("pf/VeltoRemoteDesktop/veltoremotedesktop.exe");
  fs::create_directories(scratch.path() / "pf/VeltoRemoteDesktop/VeltoRemoteDesktop.exe");
  test::ScopedEnv program_files("ProgramFiles", (scratch.path() / "pf").string());
  test::ScopedEnv w6432("ProgramW6432", std::nullopt);
  EXPECT_EQ(find_engine(), lower);
}

TEST_F(FindEngineTest, NoEngineAnywhere) {
  test::ScopedEnv program_files("ProgramFiles", (scratch.path() / "pf").string());
  test::ScopedEnv w6432("ProgramW6432", (scratch.path() / "pw").string());
  EXPECT_EQ(find_engine(), std::nullopt);
}

struct InfoCase {
  const char* label;
  std::string output;
  json info;
};

class EngineInfoTest : public testing::TestWithParam<InfoCase> {};

TEST_P(EngineInfoTest, ReadsTheFirstObjectLine) {
  EXPECT_EQ(engine_info_from_output(GetParam().output), GetParam().info);
}

const InfoCase kInfoCases[] = {
    {"progress_then_status_with_service",
     "starting...\n{\"service\":true,\"id\":\"123 456\",\"version\":\"1.2\"}",
     {{"installed", true}, {"service", true}, {"id", "123 456"}, {"version", "1.2"}}},
    {"nothing_printed", "", {{"installed", true}, {"id", nullptr}}},
    {"service_false_drops_the_id",
     "{\"service\":false,\"id\":\"9\"}",
     {{"installed", true}, {"service", false}, {"id", nullptr}}},
    {"service_missing_drops_the_id", "{\"id\":\"9\"}", {{"installed", true}, {"id", nullptr}}},
    {"service_string_true_is_not_true",
     "{\"service\":\"true\",\"id\":\"9\"}",
     {{"installed", true}, {"service", "true"}, {"id", nullptr}}},
    {"service_one_is_not_true",
     "{\"service\":1,\"id\":\"9\"}",
     {{"installed", true}, {"service", 1}, {"id", nullptr}}},
    {"engine_says_not_installed",
     "{\"installed\":false,\"service\":true,\"id\":7}",
     {{"installed", true}, {"service", true}, {"id", 7}}},
    {"service_true_without_id_adds_none", "{\"service\":true}", {{"installed", true}, {"service", true}}},
    {"unparsable_object_line", "{\"service\":true,\"id\":", {{"installed", true}, {"id", nullptr}}},
    {"trailing_text_does_not_parse",
     "{\"service\":true,\"id\":1} done",
     {{"installed", true}, {"id", nullptr}}},
    {"only_first_object_line_counts",
     "{broken\n{\"service\":true,\"id\":1}",
     {{"installed", true}, {"id", nullptr}}},
    {"indented_line_with_crlf",
     "log\r\n  \t{\"service\":true,\"id\":\"x\"}\r\nmore\r\n",
     {{"installed", true}, {"service", true}, {"id", "x"}}},
    {"array_line_is_not_an_object_line", "[1]\n{\"a\":1}", {{"installed", true}, {"a", 1}, {"id", nullptr}}},
    {"no_object_line", "ready\nok", {{"installed", true}, {"id", nullptr}}},
    {"nested_members_pass_through",
     "{\"service\":true,\"id\":null,\"peers\":[{\"n\":1}]}",
     {{"installed", true}, {"service", true}, {"id", nullptr}, {"peers", {{{"n", 1}}}}}},
};

INSTANTIATE_TEST_SUITE_P(Outputs, EngineInfoTest, testing::ValuesIn(kInfoCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(EngineInfoOrderTest, MembersComeOutInByteOrder) {
  EXPECT_EQ(engine_info_from_output("{\"z\":1,\"service\":true,\"a\":2,\"id\":3}").dump(),
            R"({"a":2,"id":3,"installed":true,"service":true,"z":1})");
}

class RunEngineTest : public testing::Test {
 protected:
  test::ScratchFolder scratch;
  fs::path engine = scratch.path() / "engine.exe";
  fs::path record = scratch.path() / "engine.calls";
};

TEST_F(RunEngineTest, PassesTheOneFlagAndGivesTrimmedLossyOutput) {
  test::write_recording_program(engine, record, "\n  progress\xff\n{\"service\":true}\r\n\t", 7);
  auto output = run_engine(engine, "--velto-info");
  ASSERT_TRUE(output) << output.error();
  EXPECT_EQ(*output, "progress\uFFFD\n{\"service\":true}");
  EXPECT_EQ(test::recorded_calls(record), (Calls{{"--velto-info"}}));
}

TEST_F(RunEngineTest, ErrorOutputAndFailureExitAreNotLookedAt) {
  test::write_text(engine, "#!/bin/sh\necho out\necho complaint >&2\nexit 1\n");
  fs::permissions(engine, fs::perms::owner_all);
  auto output = run_engine(engine, "--velto-new-password");
  ASSERT_TRUE(output) << output.error();
  EXPECT_EQ(*output, "out");
}

TEST_F(RunEngineTest, StartFailuresGiveTheSystemText) {
  test::write_text(engine, "#!/bin/sh\necho never\n");
  fs::permissions(engine, fs::perms::owner_read | fs::perms::owner_write);
  auto denied = run_engine(engine, "--velto-info");
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error(), "Permission denied (os error 13)");

  auto missing = run_engine(scratch.path() / "gone.exe", "--velto-info");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

class RunPowershellTest : public testing::Test {
 protected:
  test::ScratchFolder scratch;
  fs::path bin = scratch.path() / "bin";
  fs::path record = scratch.path() / "powershell.calls";
};

TEST_F(RunPowershellTest, ScriptIsOneArgumentAfterTheFixedOptionsAndItsExitIsGiven) {
  test::write_recording_program(bin / "powershell", record, "", 5);
  test::ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");
  const std::string script = "Start-Process -FilePath 'a b' -ArgumentList '--x'";
  auto ran = run_powershell_script(script);
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->code, 5);
  EXPECT_EQ(powershell_failure(*ran), "powershell exited with code 5");
  EXPECT_EQ(test::recorded_calls(record), (Calls{{"-NoProfile", "-NonInteractive", "-Command", script}}));
}

TEST_F(RunPowershellTest, NoPowershellOnPathIsTheSystemText) {
  fs::create_directories(bin);
  test::ScopedEnv path("PATH", bin.string());
  auto ran = run_powershell_script("Get-Date");
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace remote
