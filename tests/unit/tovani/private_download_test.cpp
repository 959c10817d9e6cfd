// Both download pipelines when the shared temporary folder holds something another local user
// planted: a link or someone else's folder under our folder's name, a link in place of a
// download file, an installer left by someone else. Nothing outside our folder may change,
// nothing that is not our own download may be measured or run, and no plant may keep the user
// from downloading.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_support.h"
#include "tovani/commands.h"
#include "tovani/download.h"
#include "tovani/update_commands.h"

namespace tovani {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kLinkError = "Too many levels of symbolic links (os error 40)";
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
    {"update", velto_update_begin, velto_update_chunk, velto_update_install, "velto-update", update_slot},
    {"catalogue", velto_tovani_begin, velto_tovani_chunk, velto_tovani_install, "velto-tovani", tovani_slot},
};

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

struct stat stat_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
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

  // The folder name of earlier builds, and the one of this user.
  fs::path shared_name() const { return tmp / GetParam().folder; }
  fs::path folder() const { return test::user_folder(tmp, GetParam().folder); }

  // Checks that the begin went to a folder of ours alone other than the usual one and that the
  // download lands there; gives that folder.
  fs::path expect_spare_folder(const webshell::Answer& path) {
    EXPECT_TRUE(path) << path.error();
    if (!path) return {};
    const fs::path file = path->get<std::string>();
    const fs::path spare = file.parent_path();
    EXPECT_EQ(file.filename(), "Setup.exe");
    EXPECT_EQ(spare.parent_path(), tmp);
    EXPECT_NE(spare, folder());
    EXPECT_TRUE(spare.filename().string().starts_with(folder().filename().string() + "-")) << spare;
    EXPECT_FALSE(fs::is_symlink(spare));
    EXPECT_EQ(mode_of(spare), 0700u);
    EXPECT_EQ(owner_of(spare), ::geteuid());
    EXPECT_TRUE(chunk_of("ABC"));
    EXPECT_EQ(test::read_text(file), "ABC");
    return spare;
  }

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

TEST_P(PrivateDownloadTest, FolderThatIsALinkIsLeftAloneAndASpareOneUsed) {
  fs::create_directory_symlink(elsewhere, folder());
  const fs::path spare = expect_spare_folder(begin("Setup.exe"));
  EXPECT_EQ(test::read_text(victim), "precious");
  EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
  // Later downloads keep to the same spare folder.
  auto later = begin("Later.exe");
  ASSERT_TRUE(later) << later.error();
  EXPECT_EQ(fs::path(later->get<std::string>()), spare / "Later.exe");
}

// A folder of another user's with this mode.
void give_away_folder(const fs::path& at, mode_t mode) {
  fs::create_directories(at);
  ASSERT_EQ(::chown(at.c_str(), *other_user(), static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(::chmod(at.c_str(), mode), 0);
}

// What another user may have put under the folder names.
struct Plant {
  const char* label;
  std::function<void(const fs::path& at, const fs::path& elsewhere)> make;
  bool needs_root = false;
};

const Plant kPlants[] = {
    {"link",
     [](const fs::path& at, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, at); }},
    {"file", [](const fs::path& at, const fs::path&) { test::write_text(at, "in the way"); }},
    {"their_folder", [](const fs::path& at, const fs::path&) { give_away_folder(at, 0777); }, true},
    {"their_closed_folder", [](const fs::path& at, const fs::path&) { give_away_folder(at, 0700); }, true},
};

class PlantedFolderTest : public PrivateDownloadTest {
 protected:
  void plant(const Plant& what, const fs::path& at) {
    if (what.needs_root && !other_user()) GTEST_SKIP() << "only root can give a folder to another user";
    what.make(at, elsewhere);
  }
};

TEST_P(PlantedFolderTest, PlantUnderTheOldSharedNameChangesNothing) {
  for (const Plant& what : kPlants) {
    SCOPED_TRACE(what.label);
    plant(what, shared_name());
    if (IsSkipped()) return;
    auto path = begin("Setup.exe");
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(fs::path(path->get<std::string>()), folder() / "Setup.exe");
    ASSERT_TRUE(chunk_of("ABC"));
    EXPECT_EQ(test::read_text(folder() / "Setup.exe"), "ABC");
    EXPECT_EQ(test::read_text(victim), "precious");
    fs::remove_all(shared_name());
  }
}

TEST_P(PlantedFolderTest, PlantUnderTheUsersNameLeavesItAloneAndUsesASpareFolder) {
  for (const Plant& what : kPlants) {
    SCOPED_TRACE(what.label);
    // Every case starts with a fresh shell.
    app = std::make_shared<webshell::testing::FakeApp>();
    app->state().manage(std::make_shared<UpdateSlot>());
    app->state().manage(std::make_shared<TovaniSlot>());
    plant(what, folder());
    if (IsSkipped()) return;
    const struct stat before = stat_of(folder());
    (void)expect_spare_folder(begin("Setup.exe"));
    const struct stat after = stat_of(folder());
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    if (S_ISDIR(after.st_mode)) {
      EXPECT_TRUE(fs::is_empty(folder())) << "something was made in their folder";
    }
    EXPECT_EQ(test::read_text(victim), "precious");
    fs::remove_all(folder());
  }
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
INSTANTIATE_TEST_SUITE_P(Pipelines, PlantedFolderTest, testing::ValuesIn(kPipelines),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace tovani
