// Both download pipelines when the shared temporary folder holds something another local user
// planted: a link or someone else's folder in place of ours, a link in place of a download
// file, an installer left by someone else. Nothing outside our folder may change, and nothing
// that is not our own download may be measured or run.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "main/update_commands.h"
#include "test_support.h"
#include "tovani/commands.h"
#include "tovani/download.h"

namespace tovani {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kLinkError = "Too many levels of symbolic links (os error 40)";
constexpr const char* kNotAFolder = "Not a directory (os error 20)";
constexpr const char* kNotOurs = "Operation not permitted (os error 1)";

struct Pipeline {
  const char* label;
  test::Arm begin;
  test::Arm chunk;
  test::Arm install;
  const char* folder;
  std::function<DownloadSlot&(webshell::App&)> slot;
};

void PrintTo(const Pipeline& pipeline, std::ostream* out) {
  *out << pipeline.label;
}

DownloadSlot& update_slot(webshell::App& app) {
  return *app.state().get<UpdateSlot>();
}
DownloadSlot& tovani_slot(webshell::App& app) {
  return *app.state().get<TovaniSlot>();
}

const Pipeline kPipelines[] = {
    {"update", shell::velto_update_begin, shell::velto_update_chunk, shell::velto_update_install,
     "velto-update", update_slot},
    {"catalogue", velto_tovani_begin, velto_tovani_chunk, velto_tovani_install, "velto-tovani", tovani_slot},
};

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

uid_t owner_of(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return static_cast<uid_t>(-1);
  return info.st_uid;
}

// Another local user, when the test may give paths away (as root only).
std::optional<uid_t> other_user() {
  if (::geteuid() != 0) return std::nullopt;
  const struct passwd* nobody = ::getpwnam("nobody");
  return nobody ? nobody->pw_uid : 65534;
}

class PrivateDownloadTest : public testing::TestWithParam<Pipeline> {
 protected:
  PrivateDownloadTest() {
    app->state().manage(std::make_shared<UpdateSlot>());
    app->state().manage(std::make_shared<TovaniSlot>());
    stand_ins.add("cmd");
    stand_ins.add("xdg-open");
    fs::create_directories(tmp);
    fs::create_directories(elsewhere);
    test::write_text(victim, "precious");
  }

  webshell::Answer begin(const std::string& filename) {
    return test::call(GetParam().begin, app, {{"filename", filename}});
  }
  webshell::Answer chunk_of(const std::string& bytes) {
    return test::call(GetParam().chunk, app, {{"data", test::encode_base64(bytes)}});
  }
  webshell::Answer install() { return test::call(GetParam().install, app); }

  std::optional<Download> record() {
    auto copy = copy_download(GetParam().slot(*app));
    if (!copy) return std::nullopt;
    return *copy;
  }

  fs::path folder() const { return tmp / GetParam().folder; }

  test::ScratchFolder scratch;
  // Stands for the temporary folder that all local users share.
  fs::path tmp = scratch.path() / "tmp";
  test::ScopedEnv tmpdir{"TMPDIR", tmp.string()};
  // Outside our folder: where a planted link points.
  fs::path elsewhere = scratch.path() / "elsewhere";
  fs::path victim = elsewhere / "Setup.exe";
  test::StandIns stand_ins{scratch.path()};
  test::ScopedEnv path{"PATH", stand_ins.path_variable()};
  std::shared_ptr<webshell::testing::FakeApp> app = std::make_shared<webshell::testing::FakeApp>();
};

TEST_P(PrivateDownloadTest, FolderIsMadeForTheUserAlone) {
  auto path = begin("Setup.exe");
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(mode_of(folder()), 0700u);
  EXPECT_EQ(owner_of(folder()), ::geteuid());
}

TEST_P(PrivateDownloadTest, FolderThatIsALinkIsRefusedAndItsTargetUntouched) {
  fs::create_directory_symlink(elsewhere, folder());
  auto answer = begin("Setup.exe");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), kNotAFolder);
  EXPECT_EQ(test::read_text(victim), "precious");
  EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
  EXPECT_FALSE(record());
  EXPECT_EQ(chunk_of("planted").error(), "no download in progress");
}

TEST_P(PrivateDownloadTest, FileThatIsALinkIsRefusedAndTheSlotKept) {
  auto earlier = begin("earlier.exe");
  ASSERT_TRUE(earlier) << earlier.error();
  fs::create_symlink(victim, folder() / "Setup.exe");

  auto answer = begin("Setup.exe");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), kLinkError);
  EXPECT_EQ(test::read_text(victim), "precious");
  ASSERT_TRUE(record());
  EXPECT_EQ(record()->path, fs::path(earlier->get<std::string>()));
}

TEST_P(PrivateDownloadTest, ChunkIntoAFileSwappedForALinkIsRefused) {
  auto path = begin("Setup.exe");
  ASSERT_TRUE(path) << path.error();
  ASSERT_TRUE(chunk_of("ABC"));
  fs::remove(path->get<std::string>());
  fs::create_symlink(victim, path->get<std::string>());

  auto answer = chunk_of("planted");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), kLinkError);
  EXPECT_EQ(test::read_text(victim), "precious");
  EXPECT_EQ(record()->received, 3u);
}

TEST_P(PrivateDownloadTest, InstallOfALinkIsIncompleteAndRunsNothing) {
  auto path = begin("Setup.exe");
  ASSERT_TRUE(path) << path.error();
  // The link's target has exactly the length the page sent, so only the link itself gives it
  // away.
  ASSERT_TRUE(chunk_of("precious"));
  fs::remove(path->get<std::string>());
  fs::create_symlink(victim, path->get<std::string>());

  auto answer = install();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "incomplete download");
  EXPECT_TRUE(stand_ins.calls("cmd").empty());
  EXPECT_EQ(test::read_text(victim), "precious");
  EXPECT_FALSE(app->exit_code());
}

TEST_P(PrivateDownloadTest, LooseFolderOfOursIsClosedAndUsed) {
  fs::create_directories(folder());
  ASSERT_EQ(::chmod(folder().c_str(), 0777), 0);
  auto path = begin("Setup.exe");
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(mode_of(folder()), 0700u);
  ASSERT_TRUE(chunk_of("ABC"));
  EXPECT_EQ(test::read_text(path->get<std::string>()), "ABC");
}

TEST_P(PrivateDownloadTest, AnotherUsersFolderIsRefusedAndNothingMadeInIt) {
  const auto other = other_user();
  if (!other) GTEST_SKIP() << "only root can give a folder to another user";
  fs::create_directories(folder());
  ASSERT_EQ(::chown(folder().c_str(), *other, static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(::chmod(folder().c_str(), 0777), 0);

  auto answer = begin("Setup.exe");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), kNotOurs);
  EXPECT_TRUE(fs::is_empty(folder()));
  EXPECT_EQ(owner_of(folder()), *other);
  EXPECT_EQ(mode_of(folder()), 0777u);
  EXPECT_FALSE(record());
}

TEST_P(PrivateDownloadTest, InstallerLeftByAnotherUserInALooseFolderIsNotTaken) {
  const auto other = other_user();
  if (!other) GTEST_SKIP() << "only root can give a file to another user";
  fs::create_directories(folder());
  ASSERT_EQ(::chmod(folder().c_str(), 0777), 0);
  const fs::path planted = folder() / "Setup.exe";
  test::write_text(planted, "their code");
  ASSERT_EQ(::chmod(planted.c_str(), 0666), 0);
  ASSERT_EQ(::chown(planted.c_str(), *other, static_cast<gid_t>(-1)), 0);

  auto answer = begin("Setup.exe");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), kNotOurs);
  EXPECT_EQ(test::read_text(planted), "their code");
  EXPECT_FALSE(record());
  // The folder is ours and closed now all the same; another name goes through.
  EXPECT_EQ(mode_of(folder()), 0700u);
  EXPECT_TRUE(begin("Other.exe"));
}

INSTANTIATE_TEST_SUITE_P(Pipelines, PrivateDownloadTest, testing::ValuesIn(kPipelines),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace tovani
