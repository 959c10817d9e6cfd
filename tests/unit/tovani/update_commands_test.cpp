// The self-update pipeline: the progress event of each chunk and the install that starts the
// installer detached and ends the shell shortly after.

#include "tovani/update_commands.h"

#include <gtest/gtest.h>

#include "test_support.h"
#include "tovani/commands.h"
#include "tovani/download.h"

namespace tovani {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct PercentCase {
  std::uint64_t received;
  std::uint64_t total;
  std::int32_t percent;
};

class UpdatePercentTest : public testing::TestWithParam<PercentCase> {};

TEST_P(UpdatePercentTest, RoundsHalfAwayFromZeroAndCapsAtOneHundred) {
  EXPECT_EQ(update_percent(GetParam().received, GetParam().total), GetParam().percent);
}

const PercentCase kPercentCases[] = {
    {1, 3, 33},           {2, 3, 67},      {1, 200, 1},    {1, 201, 0},
    {5, 4, 100},          {0, 0, -1},      {12345, 0, -1}, {0, 5, 0},
    {3, 3, 100},          {199, 200, 100}, {397, 400, 99}, {UINT64_MAX, UINT64_MAX, 100},
    {UINT64_MAX, 1, 100},
};

INSTANTIATE_TEST_SUITE_P(Counts, UpdatePercentTest, testing::ValuesIn(kPercentCases), [](const auto& info) {
  return std::to_string(info.index) + "_" + std::to_string(info.param.received % 100000) + "_of_" +
         std::to_string(info.param.total % 100000);
});

TEST(UpdateProgressTest, PayloadTextKeepsItsMemberOrder) {
  EXPECT_EQ(UpdateProgress::of(1, 3).to_json().dump(), R"({"received":1,"total":3,"percent":33})");
  EXPECT_EQ(UpdateProgress::of(9, 0).to_json().dump(), R"({"received":9,"total":0,"percent":-1})");
}

class UpdateTest : public testing::Test {
 public:
  UpdateTest() {
    app->state().manage(std::make_shared<UpdateSlot>());
    app->state().manage(std::make_shared<TovaniSlot>());
    stand_ins.add("cmd");
    stand_ins.add("xdg-open");
  }

  // Begins an update download of the bytes in one chunk; gives the file's path.
  std::string download(const std::string& name, const std::string& bytes, json total = nullptr) {
    json arguments = {{"filename", name}};
    if (!total.is_null()) arguments["total"] = total;
    auto path = test::call(velto_update_begin, app, arguments);
    EXPECT_TRUE(path) << path.error();
    if (!bytes.empty()) {
      EXPECT_TRUE(test::call(velto_update_chunk, app, {{"data", test::encode_base64(bytes)}}));
    }
    return path ? path->get<std::string>() : std::string();
  }

  webshell::Answer install() { return test::call(velto_update_install, app); }

  bool exits_with_zero() {
    for (int i = 0; i < 500 && !app->exit_code(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return app->exit_code() == 0;
  }

  test::ScratchFolder scratch;
  test::ScopedEnv tmpdir{"TMPDIR", scratch.path().string()};
  test::StandIns stand_ins{scratch.path()};
  test::ScopedEnv path{"PATH", stand_ins.path_variable()};
  std::shared_ptr<webshell::testing::FakeApp> app = std::make_shared<webshell::testing::FakeApp>();
};

TEST_F(UpdateTest, EachChunkEmitsItsProgress) {
  (void)download("Shell.exe", "", 8);
  ASSERT_TRUE(test::call(velto_update_chunk, app, {{"data", "QUJD"}}));
  ASSERT_TRUE(test::call(velto_update_chunk, app, {{"data", "QUJD"}}));
  ASSERT_TRUE(test::call(velto_update_chunk, app, {{"data", "QUJD"}}));

  const auto events = app->emitted();
  ASSERT_EQ(events.size(), 3u);
  // The members in this order, as pages read them.
  const char* expected[] = {R"({"received":3,"total":8,"percent":38})",
                            R"({"received":6,"total":8,"percent":75})",
                            R"({"received":9,"total":8,"percent":100})"};
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].event, "velto://update-progress");
    EXPECT_EQ(events[i].payload.dump(), expected[i]);
  }
}

TEST_F(UpdateTest, FailedChunksEmitNothing) {
  EXPECT_FALSE(test::call(velto_update_chunk, app, {{"data", "QUJD"}}));  // nothing begun
  const std::string path = download("Shell.exe", "");
  EXPECT_FALSE(test::call(velto_update_chunk, app, {{"data", "QU*D"}}));  // bad base64
  fs::remove(path);
  EXPECT_FALSE(test::call(velto_update_chunk, app, {{"data", "QUJD"}}));  // write error
  EXPECT_TRUE(app->emitted().empty());
}

TEST_F(UpdateTest, CatalogueChunksEmitNothing) {
  ASSERT_TRUE(test::call(velto_tovani_begin, app, {{"filename", "tool.exe"}}));
  ASSERT_TRUE(test::call(velto_tovani_chunk, app, {{"data", "QUJD"}}));
  EXPECT_TRUE(app->emitted().empty());
}

using Calls = std::vector<std::vector<std::string>>;

TEST_F(UpdateTest, ExeAndMsiStartThroughCmdAndTheShellExitsAfterwards) {
  std::size_t started = 0;
  for (const std::string name : {"Shell-2.6.exe", "Setup.MSI"}) {
    const std::string path = download(name, "installer bytes", 15);
    auto answer = install();
    ASSERT_TRUE(answer) << name << ": " << answer.error();
    EXPECT_EQ(*answer, path);
    EXPECT_FALSE(app->exit_code()) << "the exit comes later, not with the answer";
    // The installers run detached; one at a time keeps their records in order.
    ASSERT_TRUE(stand_ins.wait_for_calls("cmd", ++started));
  }
  const Calls expected = {
      {"/C", "start", "", (test::user_folder(scratch.path(), "velto-update") / "Shell-2.6.exe").string(),
       "/S", "/UPDATE", "/R"},
      {"/C", "start", "", (test::user_folder(scratch.path(), "velto-update") / "Setup.MSI").string(), "/S",
       "/UPDATE", "/R"}};
  EXPECT_EQ(stand_ins.calls("cmd"), expected);
  EXPECT_TRUE(exits_with_zero());
  EXPECT_TRUE(stand_ins.calls("xdg-open").empty());
}

TEST_F(UpdateTest, InstallLeavesTheRecordAndTheFileSoItCanBeRepeated) {
  const std::string path = download("Shell.exe", "x");
  ASSERT_TRUE(install());
  ASSERT_TRUE(install());
  EXPECT_TRUE(stand_ins.wait_for_calls("cmd", 2));
  EXPECT_TRUE(fs::exists(path));
  auto record = copy_download(*app->state().get<UpdateSlot>());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->received, 1u);
}

TEST_F(UpdateTest, AppImageRunsAsItself) {
  // The downloaded program itself proves it ran, by writing a marker.
  const fs::path marker = scratch.path() / "appimage-ran";
  const std::string path = download("Shell.AppImage", "#!/bin/sh\necho \"$0\" > '" + marker.string() + "'\n");
  auto answer = install();
  ASSERT_TRUE(answer) << answer.error();
  for (int i = 0; i < 500 && !fs::exists(marker); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(test::read_text(marker), path + "\n");
  EXPECT_TRUE(stand_ins.calls("cmd").empty());
  EXPECT_TRUE(exits_with_zero());
}

TEST_F(UpdateTest, OtherFilesGoToXdgOpen) {
  const std::string path = download("shell.deb", "deb");
  ASSERT_TRUE(install());
  ASSERT_TRUE(stand_ins.wait_for_calls("xdg-open", 1));
  EXPECT_EQ(stand_ins.calls("xdg-open"), (Calls{{path}}));
  EXPECT_TRUE(stand_ins.calls("cmd").empty());
}

TEST_F(UpdateTest, InstallerThatCannotStartKeepsTheShellRunningAndCanBeRetried) {
  const std::string path = download("shell.deb", "deb");
  {
    test::ScopedEnv nothing_on_path{"PATH", (scratch.path() / "empty").string()};
    auto answer = install();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "Failed to start installer: No such file or directory (os error 2)");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_FALSE(app->exit_code());
  EXPECT_TRUE(fs::exists(path));

  auto retried = install();
  ASSERT_TRUE(retried) << retried.error();
  EXPECT_TRUE(stand_ins.wait_for_calls("xdg-open", 1));
  EXPECT_TRUE(exits_with_zero());
}

struct InstallRefusal {
  const char* label;
  std::function<void(UpdateTest&, const fs::path& folder)> arrange;
  std::string error;
};

class UpdateRefusalTest : public UpdateTest, public testing::WithParamInterface<InstallRefusal> {};

TEST_P(UpdateRefusalTest, RefusesAndLeavesEverythingInPlace) {
  const fs::path folder = test::user_folder(scratch.path(), "velto-update");
  GetParam().arrange(*this, folder);
  std::vector<fs::path> before;
  if (fs::exists(folder)) before.assign(fs::directory_iterator(folder), fs::directory_iterator());

  auto answer = install();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), GetParam().error);

  std::vector<fs::path> after;
  if (fs::exists(folder)) after.assign(fs::directory_iterator(folder), fs::directory_iterator());
  EXPECT_EQ(after, before);
  EXPECT_FALSE(app->exit_code());
  EXPECT_TRUE(stand_ins.calls("cmd").empty());
}

const InstallRefusal kInstallRefusals[] = {
    {"nothing_begun", [](UpdateTest&, const fs::path&) {}, "no download in progress"},
    {"empty_file", [](UpdateTest& t, const fs::path&) { (void)t.download("Shell.exe", ""); },
     "incomplete download"},
    {"file_gone", [](UpdateTest& t, const fs::path&) { fs::remove(t.download("Shell.exe", "abc")); },
     "incomplete download"},
    {"file_grown_outside",
     [](UpdateTest& t, const fs::path&) {
       const std::string path = t.download("Shell.exe", "abc");
       std::ofstream(path, std::ios::app) << "more";
     },
     "incomplete download"},
    {"short_of_the_total",
     [](UpdateTest& t, const fs::path&) { (void)t.download("Shell.exe", std::string(1000, 'x'), 2000); },
     "size mismatch"},
    {"beyond_the_total", [](UpdateTest& t, const fs::path&) { (void)t.download("Shell.exe", "abcd", 3); },
     "size mismatch"},
    {"empty_file_with_a_total", [](UpdateTest& t, const fs::path&) { (void)t.download("Shell.exe", "", 10); },
     "incomplete download"},
    {"poisoned",
     [](UpdateTest& t, const fs::path&) {
       (void)t.download("Shell.exe", "abc");
       try {
         (void)t.app->state().get<UpdateSlot>()->with_record(
             [](std::optional<Download>&) -> platform::Status { throw 1; });
       } catch (int) {
       }
     },
     "state poisoned"},
};

INSTANTIATE_TEST_SUITE_P(Cases, UpdateRefusalTest, testing::ValuesIn(kInstallRefusals),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(UpdateTest, CompleteDownloadWithoutATotalStarts) {
  (void)download("Shell.exe", "abc");
  ASSERT_TRUE(install());
  EXPECT_TRUE(stand_ins.wait_for_calls("cmd", 1));
}

}  // namespace
}  // namespace tovani
