// Begin, chunk and cancel of both download pipelines, on real files in a scratch temporary
// folder, called as the dispatcher calls them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>

#include "test_support.h"
#include "tovani/commands.h"
#include "tovani/download.h"
#include "tovani/update_commands.h"

namespace tovani {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Pipeline {
  const char* label;
  test::Arm begin;
  test::Arm chunk;
  const char* begin_name;
  const char* folder;
  std::function<DownloadSlot&(webshell::App&)> slot;
  std::function<DownloadSlot&(webshell::App&)> other_slot;
};

DownloadSlot& update_slot(webshell::App& app) {
  return *app.state().get<UpdateSlot>();
}
DownloadSlot& tovani_slot(webshell::App& app) {
  return *app.state().get<TovaniSlot>();
}

const Pipeline kPipelines[] = {
    {"update", velto_update_begin, velto_update_chunk, "velto_update_begin", "velto-update", update_slot,
     tovani_slot},
    {"catalogue", velto_tovani_begin, velto_tovani_chunk, "velto_tovani_begin", "velto-tovani", tovani_slot,
     update_slot},
};

class DownloadTest : public testing::TestWithParam<Pipeline> {
 protected:
  DownloadTest() {
    app->state().manage(std::make_shared<UpdateSlot>());
    app->state().manage(std::make_shared<TovaniSlot>());
  }

  webshell::Answer begin(const std::string& filename, json total = nullptr) {
    json arguments = {{"filename", filename}};
    if (!total.is_null()) arguments["total"] = total;
    return test::call(GetParam().begin, app, arguments, GetParam().begin_name);
  }
  webshell::Answer chunk(const std::string& data) {
    return test::call(GetParam().chunk, app, {{"data", data}});
  }
  webshell::Answer chunk_of(const std::string& bytes) { return chunk(test::encode_base64(bytes)); }

  std::optional<Download> record() {
    auto copy = copy_download(GetParam().slot(*app));
    if (!copy) return std::nullopt;
    return *copy;
  }

  // The pipeline's folder under a name of this user's own.
  fs::path folder() const { return test::user_folder(tmp, GetParam().folder); }

  test::ScratchFolder scratch;
  // The folder does not exist yet: begin must create it with its parents.
  fs::path tmp = scratch.path() / "user" / "tmp";
  test::ScopedEnv tmpdir{"TMPDIR", tmp.string()};
  std::shared_ptr<webshell::testing::FakeApp> app = std::make_shared<webshell::testing::FakeApp>();
};

TEST_P(DownloadTest, BeginCreatesAnEmptyFileAndChunksAppendAndCount) {
  auto path = begin("../Setup (1).EXE", 6);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, (folder() / "Setup1.EXE").string());
  EXPECT_EQ(fs::file_size(*path), 0u);

  auto first = chunk("QUJD");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, 3);
  auto second = chunk("REVG\nR0g=");  // white space and padding inside a chunk
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, 8);
  EXPECT_EQ(test::read_text(*path), "ABCDEFGH");

  // Beyond the announced total is accepted and counted; an empty chunk adds nothing.
  auto empty = chunk("");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, 8);
  auto recorded = record();
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->total, 6u);
  EXPECT_EQ(recorded->received, 8u);

  // The other pipeline's slot is untouched.
  EXPECT_FALSE(copy_download(GetParam().other_slot(*app)));
}

TEST_P(DownloadTest, BeginTruncatesAnExistingFileOfTheSameName) {
  ASSERT_TRUE(begin("tool.exe"));
  ASSERT_TRUE(chunk_of("old contents"));
  auto again = begin("tool.exe");
  ASSERT_TRUE(again);
  EXPECT_EQ(fs::file_size(*again), 0u);
  EXPECT_EQ(record()->received, 0u);
}

TEST_P(DownloadTest, TotalNullOrAbsentIsZero) {
  ASSERT_TRUE(begin("a.msi"));
  EXPECT_EQ(record()->total, 0u);
  ASSERT_TRUE(test::call(GetParam().begin, app, {{"filename", "a.msi"}, {"total", nullptr}}));
  EXPECT_EQ(record()->total, 0u);
}

TEST_P(DownloadTest, SecondBeginTakesTheSlotOverAndLeavesTheFirstFile) {
  auto first = begin("first.exe", 100);
  ASSERT_TRUE(first);
  ASSERT_TRUE(chunk_of("one"));
  auto second = begin("second.deb");
  ASSERT_TRUE(second);
  auto counted = chunk_of("two!");
  ASSERT_TRUE(counted);
  EXPECT_EQ(*counted, 4);

  EXPECT_EQ(test::read_text(*first), "one");
  EXPECT_EQ(test::read_text(*second), "two!");
  EXPECT_EQ(record()->path, fs::path(second->get<std::string>()));
  EXPECT_EQ(record()->total, 0u);
}

TEST_P(DownloadTest, ChunkWithoutADownloadIsRefused) {
  auto answer = chunk("QUJD");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "no download in progress");
  // The text's own fault is named first.
  auto bad = chunk("QUJD-_");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "bad base64");
}

TEST_P(DownloadTest, BadBase64LeavesTheDownloadAsItWas) {
  auto path = begin("a.exe");
  ASSERT_TRUE(path);
  ASSERT_TRUE(chunk("QUJD"));
  // The bad byte last, after many blocks' worth of good text, as in a chunk cut short.
  std::string long_text;
  for (int i = 0; i < 100000; ++i) long_text += "QUJD";
  for (const std::string& text : {std::string("QUJD-_"), long_text + "*"}) {
    auto bad = chunk(text);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "bad base64");
    EXPECT_EQ(record()->received, 3u);
    EXPECT_EQ(test::read_text(*path), "ABC");
  }
  auto good = chunk(long_text);
  ASSERT_TRUE(good) << good.error();
  EXPECT_EQ(record()->received, 300003u);
  EXPECT_EQ(fs::file_size(*path), 300003u);
}

TEST_P(DownloadTest, ChunkAfterTheFileWasDeletedFailsAndDoesNotRecreateIt) {
  auto path = begin("a.exe");
  ASSERT_TRUE(path);
  ASSERT_TRUE(chunk("QUJD"));
  fs::remove(*path);
  auto answer = chunk("QUJD");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "No such file or directory (os error 2)");
  EXPECT_EQ(chunk("QU*D").error(), "bad base64");
  EXPECT_FALSE(fs::exists(*path));
  EXPECT_EQ(record()->received, 3u);
}

struct BeginRefusal {
  const char* label;
  json arguments;
  std::string error;
};

const BeginRefusal kBeginRefusals[] = {
    {"empty_name", {{"filename", "dir/"}}, "bad installer name"},
    {"unsupported_kind", {{"filename", "setup.zip"}}, "unsupported installer kind"},
    {"missing_filename", json::object(), "invalid args `filename` for command `{}`: missing required key"},
    {"negative_total",
     {{"filename", "a.exe"}, {"total", -1}},
     "invalid args `total` for command `{}`: expected a non-negative integer"},
    {"fractional_total",
     {{"filename", "a.exe"}, {"total", 1.5}},
     "invalid args `total` for command `{}`: expected a non-negative integer"},
};

TEST_P(DownloadTest, RefusedBeginsChangeNothing) {
  ASSERT_TRUE(begin("kept.exe"));
  for (const BeginRefusal& refusal : kBeginRefusals) {
    auto answer = test::call(GetParam().begin, app, refusal.arguments, GetParam().begin_name);
    ASSERT_FALSE(answer) << refusal.label;
    std::string expected = refusal.error;
    if (auto at = expected.find("{}"); at != std::string::npos)
      expected.replace(at, 2, GetParam().begin_name);
    EXPECT_EQ(answer.error(), expected) << refusal.label;
    EXPECT_EQ(record()->path.filename(), "kept.exe") << refusal.label;
  }
  // Nothing but the kept file was made.
  const std::vector<fs::path> files{fs::directory_iterator(folder()), fs::directory_iterator()};
  EXPECT_EQ(files, std::vector<fs::path>{folder() / "kept.exe"});
}

TEST_P(DownloadTest, FolderThatCannotBeMadeAnswersTheSystemError) {
  // A file where the temporary folder should be: no folder at all can be made in it.
  test::write_text(tmp, "a file where the temporary folder should be");
  auto answer = begin("a.exe");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Not a directory (os error 20)");
  EXPECT_FALSE(record());
}

TEST_P(DownloadTest, FileThatCannotBeMadeAnswersTheSystemError) {
  fs::create_directories(folder() / "a.exe");  // a folder in the file's place
  auto answer = begin("a.exe");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Is a directory (os error 21)");
  EXPECT_FALSE(record());
}

TEST_P(DownloadTest, PoisonedSlotRefusesEveryCommand) {
  ASSERT_TRUE(begin("a.exe"));
  EXPECT_THROW((void)GetParam().slot(*app).with_record([](std::optional<Download>&) -> platform::Status {
    throw std::runtime_error("failed half-way");
  }),
               std::runtime_error);

  EXPECT_EQ(begin("b.exe").error(), "state poisoned");
  EXPECT_EQ(chunk("QUJD").error(), "state poisoned");
  // A refused begin has made no file.
  EXPECT_FALSE(fs::exists(folder() / "b.exe"));
  // The other pipeline goes on.
  auto other = GetParam().other_slot(*app).with_record(
      [](std::optional<Download>& record) -> platform::Result<bool> { return record.has_value(); });
  EXPECT_TRUE(other);
}

INSTANTIATE_TEST_SUITE_P(Pipelines, DownloadTest, testing::ValuesIn(kPipelines),
                         [](const auto& info) { return std::string(info.param.label); });

class CatalogueCancelTest : public testing::Test {
 protected:
  CatalogueCancelTest() {
    app->state().manage(std::make_shared<UpdateSlot>());
    app->state().manage(std::make_shared<TovaniSlot>());
  }
  test::ScratchFolder scratch;
  test::ScopedEnv tmpdir{"TMPDIR", scratch.path().string()};
  std::shared_ptr<webshell::testing::FakeApp> app = std::make_shared<webshell::testing::FakeApp>();
};

TEST_F(CatalogueCancelTest, CancelDeletesTheFileAndEmptiesTheSlot) {
  auto path = test::call(velto_tovani_begin, app, {{"filename", "tool.exe"}});
  ASSERT_TRUE(path);
  ASSERT_TRUE(test::call(velto_tovani_chunk, app, {{"data", "QUJD"}}));

  auto cancelled = test::call(velto_tovani_cancel, app);
  ASSERT_TRUE(cancelled) << cancelled.error();
  EXPECT_EQ(*cancelled, json(nullptr));
  EXPECT_FALSE(fs::exists(path->get<std::string>()));
  EXPECT_EQ(test::call(velto_tovani_chunk, app, {{"data", "QUJD"}}).error(), "no download in progress");
}

TEST_F(CatalogueCancelTest, CancelWithNothingInProgressOrTheFileGoneAnswersNull) {
  auto nothing = test::call(velto_tovani_cancel, app);
  ASSERT_TRUE(nothing);
  EXPECT_EQ(*nothing, json(nullptr));

  auto path = test::call(velto_tovani_begin, app, {{"filename", "tool.exe"}});
  ASSERT_TRUE(path);
  fs::remove(path->get<std::string>());
  auto gone = test::call(velto_tovani_cancel, app);
  ASSERT_TRUE(gone);
  EXPECT_EQ(*gone, json(nullptr));
}

TEST_F(CatalogueCancelTest, CancelLeavesTheUpdateDownloadAlone) {
  auto update = test::call(velto_update_begin, app, {{"filename", "Shell.exe"}});
  ASSERT_TRUE(update);
  ASSERT_TRUE(test::call(velto_tovani_cancel, app));
  EXPECT_TRUE(fs::exists(update->get<std::string>()));
  EXPECT_TRUE(test::call(velto_update_chunk, app, {{"data", "QUJD"}}));
}

TEST_F(CatalogueCancelTest, PoisonedSlotRefusesCancel) {
  auto& slot = *app->state().get<TovaniSlot>();
  EXPECT_THROW((void)slot.with_record([](std::optional<Download>&) -> platform::Status { throw 1; }), int);
  EXPECT_EQ(test::call(velto_tovani_cancel, app).error(), "state poisoned");
}

TEST_F(CatalogueCancelTest, MissingSlotIsAnErrorNotACrash) {
  auto bare = std::make_shared<webshell::testing::FakeApp>();
  EXPECT_EQ(test::call(velto_tovani_chunk, bare, {{"data", ""}}).error(), "download state is not registered");
}

}  // namespace
}  // namespace tovani
