// Catalogue installs against a stand-in command interpreter: the command lines, the exit code,
// the size checks and what happens to the file and the slot.

#include <gtest/gtest.h>

#include <future>

#include "test_support.h"
#include "tovani/commands.h"
#include "tovani/download.h"
#include "tovani/install.h"

namespace tovani {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Calls = std::vector<std::vector<std::string>>;

class CatalogueInstallTest : public testing::Test {
 public:
  CatalogueInstallTest() {
    app->state().manage(std::make_shared<UpdateSlot>());
    app->state().manage(std::make_shared<TovaniSlot>());
    stand_ins.add("cmd");
  }

  // Begins a catalogue download of the bytes in one chunk; gives the file's path.
  std::string download(const std::string& name, const std::string& bytes, json total = nullptr) {
    json arguments = {{"filename", name}};
    if (!total.is_null()) arguments["total"] = total;
    auto path = test::call(velto_tovani_begin, app, arguments);
    EXPECT_TRUE(path) << path.error();
    if (!bytes.empty()) {
      EXPECT_TRUE(test::call(velto_tovani_chunk, app, {{"data", test::encode_base64(bytes)}}));
    }
    return path ? path->get<std::string>() : std::string();
  }

  webshell::Answer install(json arguments = json::object()) {
    return test::call(velto_tovani_install, app, std::move(arguments), "velto_tovani_install");
  }

  bool slot_empty() { return !copy_download(*app->state().get<TovaniSlot>()); }

  test::ScratchFolder scratch;
  test::ScopedEnv tmpdir{"TMPDIR", scratch.path().string()};
  test::StandIns stand_ins{scratch.path()};
  test::ScopedEnv path{"PATH", stand_ins.path_variable()};
  std::shared_ptr<webshell::testing::FakeApp> app = std::make_shared<webshell::testing::FakeApp>();
};

struct CommandLineCase {
  const char* label;
  std::string filename;
  json arguments;
  std::vector<std::string> tail;  // after "/C start "" /wait"; "{path}" is the file
};

class CatalogueCommandLineTest : public CatalogueInstallTest,
                                 public testing::WithParamInterface<CommandLineCase> {};

TEST_P(CatalogueCommandLineTest, RunsTheInstallerSilentlyAndDeletesIt) {
  const std::string path = download(GetParam().filename, "installer");
  auto answer = install(GetParam().arguments);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json({{"exit", 0}}));

  std::vector<std::string> expected = {"/C", "start", "", "/wait"};
  for (const std::string& arg : GetParam().tail) expected.push_back(arg == "{path}" ? path : arg);
  EXPECT_EQ(stand_ins.calls("cmd"), Calls{expected});
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(slot_empty());
}

const CommandLineCase kCommandLines[] = {
    {"exe", "tool.exe", json::object(), {"{path}", "/S"}},
    {"msi_any_case", "Tool.MSI", json::object(), {"msiexec", "/i", "{path}", "/qn"}},
    {"deb_runs_like_exe", "tool.deb", json::object(), {"{path}", "/S"}},
    {"appimage_runs_like_exe", "Tool.AppImage", json::object(), {"{path}", "/S"}},
    {"kind_changes_nothing", "tool.exe", {{"kind", "msi"}}, {"{path}", "/S"}},
    {"kind_null", "tool.msi", {{"kind", nullptr}}, {"msiexec", "/i", "{path}", "/qn"}},
};

INSTANTIATE_TEST_SUITE_P(Files, CatalogueCommandLineTest, testing::ValuesIn(kCommandLines),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(CatalogueInstallTest, NonZeroExitIsAnAnswerNotAnError) {
  stand_ins.add("cmd", 194);
  const std::string path = download("tool.exe", "x");
  auto answer = install();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->dump(), R"({"exit":194})");
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(CatalogueInstallTest, SecondInstallFindsNothing) {
  (void)download("tool.exe", "x");
  ASSERT_TRUE(install());
  auto again = install();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "no download in progress");
  EXPECT_EQ(stand_ins.calls("cmd").size(), 1u);
}

struct IncompleteCase {
  const char* label;
  std::function<std::string(CatalogueInstallTest&)> arrange;
};

class CatalogueIncompleteTest : public CatalogueInstallTest,
                                public testing::WithParamInterface<IncompleteCase> {};

TEST_P(CatalogueIncompleteTest, DeletesTheFileEmptiesTheSlotAndRunsNothing) {
  const std::string path = GetParam().arrange(*this);
  auto answer = install();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "incomplete download");
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(slot_empty());
  EXPECT_TRUE(stand_ins.calls("cmd").empty());
}

const IncompleteCase kIncompleteCases[] = {
    {"empty_without_a_total", [](CatalogueInstallTest& t) { return t.download("tool.exe", ""); }},
    {"short_of_the_total",
     [](CatalogueInstallTest& t) { return t.download("tool.exe", std::string(999, 'x'), 1000); }},
    {"beyond_the_total", [](CatalogueInstallTest& t) { return t.download("tool.exe", "abcd", 3); }},
    {"grown_outside",
     [](CatalogueInstallTest& t) {
       std::string path = t.download("tool.exe", "abc");
       std::ofstream(path, std::ios::app) << "d";
       return path;
     }},
    {"gone",
     [](CatalogueInstallTest& t) {
       std::string path = t.download("tool.exe", "abc");
       fs::remove(path);
       return path;
     }},
};

INSTANTIATE_TEST_SUITE_P(Downloads, CatalogueIncompleteTest, testing::ValuesIn(kIncompleteCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(CatalogueInstallTest, CompleteWithoutATotalRuns) {
  (void)download("tool.exe", std::string(4096, 'z'));
  auto answer = install();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(stand_ins.calls("cmd").size(), 1u);
}

TEST_F(CatalogueInstallTest, MissingInterpreterKeepsTheFileButEmptiesTheSlot) {
  const std::string path = download("tool.exe", "x");
  test::ScopedEnv nothing_on_path{"PATH", (scratch.path() / "empty").string()};
  auto answer = install();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "No such file or directory (os error 2)");
  EXPECT_TRUE(fs::exists(path));
  EXPECT_TRUE(slot_empty());
}

TEST_F(CatalogueInstallTest, RefusalsBeforeTheSlotIsTouched) {
  (void)download("tool.exe", "x");
  auto bad_kind = install({{"kind", 3}});
  ASSERT_FALSE(bad_kind);
  EXPECT_EQ(bad_kind.error(),
            "invalid args `kind` for command `velto_tovani_install`: expected a string or null");
  EXPECT_FALSE(slot_empty());

  try {
    (void)app->state().get<TovaniSlot>()->with_record(
        [](std::optional<Download>&) -> platform::Status { throw 1; });
  } catch (int) {
  }
  auto poisoned = install();
  ASSERT_FALSE(poisoned);
  EXPECT_EQ(poisoned.error(), "state poisoned");
  EXPECT_TRUE(stand_ins.calls("cmd").empty());
}

// An installer that runs until the test lets it go: the stand-in interpreter says it has started,
// waits, runs `before_exit` (its installer's path is "$5") and exits with 5.
class RunningInstallerTest : public CatalogueInstallTest {
 protected:
  // Lets a held installer go also when a check failed half-way, so the test can end.
  ~RunningInstallerTest() override {
    if (running.valid()) test::write_text(go, "");
  }

  void hold_installer(const std::string& before_exit = "") {
    test::StandIns::write_script(stand_ins.bin() / "cmd",
                                 "#!/bin/sh\n: > '" + started.string() + "'\nwhile [ ! -e '" + go.string() +
                                     "' ]; do sleep 0.01; done\n" + before_exit + "\nexit 5\n");
  }

  // Starts the install of what the slot holds and waits until its installer runs.
  void start_install() {
    running = std::async(std::launch::async, [&] { return install(); });
    for (int i = 0; i < 500 && !fs::exists(started); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(started));
  }

  // Lets the installer end and gives the install's answer.
  webshell::Answer finish() {
    test::write_text(go, "");
    return running.get();
  }

  const fs::path started = scratch.path() / "started";
  const fs::path go = scratch.path() / "go";
  std::future<webshell::Answer> running;
};

TEST_F(RunningInstallerTest, NextDownloadCanBeginWhileAnInstallerRuns) {
  hold_installer();
  const std::string first = download("first.exe", "one");
  start_install();

  const std::string second = download("second.msi", "two");
  EXPECT_EQ(test::read_text(second), "two");
  EXPECT_EQ(running.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

  auto answer = finish();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json({{"exit", 5}}));
  EXPECT_FALSE(fs::exists(first));
  // The second download is still there to be installed.
  auto record = copy_download(*app->state().get<TovaniSlot>());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->path, fs::path(second));
}

TEST_F(RunningInstallerTest, SameNameCannotBeginWhileItsInstallerRuns) {
  // The installer reads its own file at the end, as self-extracting installers do.
  const fs::path seen = scratch.path() / "seen";
  hold_installer("cat \"$5\" > '" + seen.string() + "'");
  const std::string path = download("tool.exe", "first installer");
  start_install();

  auto again = test::call(velto_tovani_begin, app, {{"filename", "tool.exe"}});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "Text file busy (os error 26)");
  EXPECT_EQ(test::read_text(path), "first installer");
  EXPECT_TRUE(slot_empty());
  // Another name goes through meanwhile.
  const std::string other = download("other.exe", "second");

  auto answer = finish();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(test::read_text(seen), "first installer");
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(test::read_text(other), "second");

  // Once the installer is done the name is free again.
  auto later = test::call(velto_tovani_begin, app, {{"filename", "tool.exe"}});
  ASSERT_TRUE(later) << later.error();
  EXPECT_EQ(later->get<std::string>(), path);
}

TEST_F(RunningInstallerTest, CleanUpLeavesAFileThatTookTheInstallersPlace) {
  // By the time the installer ends, another file is at its path (another program of the user put
  // a download of the same name there): that one is not the installer's to delete.
  hold_installer("rm -f \"$5\"; printf 'next download' > \"$5\"");
  const std::string path = download("tool.exe", "installer");
  start_install();
  auto answer = finish();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json({{"exit", 5}}));
  EXPECT_EQ(test::read_text(path), "next download");
}

struct ExitCodeCase {
  const char* label;
  platform::ExitStatus status;
  std::int32_t answered;
};

class AnsweredExitCodeTest : public testing::TestWithParam<ExitCodeCase> {};

TEST_P(AnsweredExitCodeTest, MapsTheStatus) {
  EXPECT_EQ(answered_exit_code(GetParam().status), GetParam().answered);
}

const ExitCodeCase kExitCodes[] = {
    {"zero", {0, std::nullopt}, 0},
    {"reboot_needed", {3010, std::nullopt}, 3010},
    {"high_bit_wraps", {static_cast<int>(0xC0000005u), std::nullopt}, static_cast<std::int32_t>(0xC0000005u)},
    {"ended_by_signal", {std::nullopt, 9}, -1},
};

INSTANTIATE_TEST_SUITE_P(Statuses, AnsweredExitCodeTest, testing::ValuesIn(kExitCodes),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace tovani
