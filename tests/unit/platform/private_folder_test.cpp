// The private folder under a shared parent: how it is made, which existing folders it accepts
// (narrowing loose ones of ours) and which it refuses without touching what they lead to.

#include "platform/private_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "download_files_fixture.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The members are initialised in the order they are declared, and each path is built from the one
// above it, so scratch has to stay first. Only the scratch folder itself is made here. The tests
// that need the shared parent or the folder create it themselves, which leaves the others free to
// check how missing parents are handled.
class PrivateFolderTest : public testing::Test {
 protected:
  test::ScratchFolder scratch;
  // Stands for the shared temporary folder.
  fs::path shared = scratch.path() / "tmp";
  fs::path folder = shared / "velto-tovani";
};

TEST_F(PrivateFolderTest, MakesMissingParentsAndTheFolderForTheUserAlone) {
  // With no umask at all the folder must still come out closed to everyone else.
  test::ScopedUmask no_mask(0);
  // Neither "a" nor "b" exists yet, so the call has to make the whole chain and not just the last
  // folder.
  const fs::path deep = scratch.path() / "a" / "b" / "velto-update";
  auto made = create_private_folder(deep);
  ASSERT_TRUE(made) << made.error().text();
  const struct stat info = test::lstat_of(deep);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(info.st_uid, ::geteuid());

  // A second call finds it and accepts it as it is.
  ASSERT_TRUE(create_private_folder(deep));
  EXPECT_EQ(test::mode_of(deep), 0700u);
}

// One starting mode of a folder we own, and the mode it must have after the call.
struct ExistingMode {
  const char* label;
  mode_t before;
  mode_t after;
};

// GoogleTest finds this overload by argument type and prints the label in failure messages instead
// of the raw bytes of the struct.
void PrintTo(const ExistingMode& mode, std::ostream* out) {
  *out << mode.label;
}

class ExistingFolderTest : public PrivateFolderTest, public testing::WithParamInterface<ExistingMode> {};

TEST_P(ExistingFolderTest, OursIsAcceptedAndNarrowedWhenOthersMayWrite) {
  fs::create_directories(folder);
  // chmod is not subject to the umask, so the folder has exactly the listed mode, sticky bit
  // included, whatever umask the tests run under.
  ASSERT_EQ(::chmod(folder.c_str(), GetParam().before), 0);
  test::write_text(folder / "kept.exe", "earlier download");

  auto made = create_private_folder(folder);
  ASSERT_TRUE(made) << made.error().text();
  EXPECT_EQ(test::mode_of(folder), GetParam().after);
  EXPECT_EQ(test::read_text(folder / "kept.exe"), "earlier download");
}

// What decides is a write bit for group or others, mask 022. 0755 & 022 is 0, so that folder keeps
// its mode although others can read it. 0703 & 022 is 02 and 0730 & 022 is 020, so both drop to
// 0700. The sticky bit does not excuse 01777.
const ExistingMode kExistingModes[] = {
    {"private", 0700, 0700},
    {"readable_by_all", 0755, 0755},
    {"group_writable", 0775, 0700},
    {"world_writable", 0777, 0700},
    {"only_others_write", 0703, 0700},
    {"only_group_writes", 0730, 0700},
    {"world_writable_sticky", 01777, 0700},
};

INSTANTIATE_TEST_SUITE_P(Modes, ExistingFolderTest, testing::ValuesIn(kExistingModes),
                         [](const auto& info) { return std::string(info.param.label); });

struct Refusal {
  const char* label;
  // Puts something in the folder's place, with `elsewhere` a real folder of ours outside.
  std::function<void(const fs::path& folder, const fs::path& elsewhere)> arrange;
  std::string error;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.label;
}

class RefusedFolderTest : public PrivateFolderTest, public testing::WithParamInterface<Refusal> {};

// The lstat before and after describes whatever sits at the folder's path, so for a link it
// compares the link and not its target.
TEST_P(RefusedFolderTest, FailsWithTheSystemTextAndLeavesWhatIsThere) {
  const fs::path elsewhere = scratch.path() / "elsewhere";
  fs::create_directories(elsewhere);
  // Wide open on purpose: had the call followed the link and narrowed the target, 0777 would have
  // become 0700 and the check below would show it.
  ASSERT_EQ(::chmod(elsewhere.c_str(), 0777), 0);
  fs::create_directories(shared);
  GetParam().arrange(folder, elsewhere);
  const struct stat before = test::lstat_of(folder);

  auto made = create_private_folder(folder);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().text(), GetParam().error);

  const struct stat after = test::lstat_of(folder);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  // A link's target is neither narrowed nor filled.
  EXPECT_EQ(test::mode_of(elsewhere), 0777u);
  EXPECT_TRUE(fs::is_empty(elsewhere));
  // This is where the dangling link points, so a call that made the folder through the link would
  // leave it behind.
  EXPECT_FALSE(fs::exists(scratch.path() / "nowhere"));
}

const Refusal kRefusals[] = {
    {"link_to_a_folder_of_ours",
     [](const fs::path& folder, const fs::path& elsewhere) {
       fs::create_directory_symlink(elsewhere, folder);
     },
     "Not a directory (os error 20)"},
    {"dangling_link",
     [](const fs::path& folder, const fs::path&) {
       // The folder is tmp/velto-tovani inside the scratch folder, so two parents up is the
       // scratch folder itself.
       fs::create_directory_symlink(folder.parent_path().parent_path() / "nowhere", folder);
     },
     "Not a directory (os error 20)"},
    {"plain_file", [](const fs::path& folder, const fs::path&) { test::write_text(folder, "x"); },
     "Not a directory (os error 20)"},
};

INSTANTIATE_TEST_SUITE_P(InTheFoldersPlace, RefusedFolderTest, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(PrivateFolderTest, ParentThatIsAFileIsTheSystemError) {
  test::write_text(shared, "not a folder");
  auto made = create_private_folder(folder);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().text(), "Not a directory (os error 20)");
}

TEST_F(PrivateFolderTest, AnotherUsersFolderIsRefusedWhateverItsMode) {
  const auto other = test::other_user();
  if (!other) GTEST_SKIP() << "only root can give a folder to another user";
  // 0700 shows that a closed mode does not make up for the wrong owner, and 0777 that a loose
  // folder of somebody else is not narrowed as one of ours would be.
  for (const mode_t mode : {0700u, 0755u, 0777u}) {
    fs::create_directories(folder);
    // A group of -1 leaves the group as it is; only the owner changes.
    ASSERT_EQ(::chown(folder.c_str(), *other, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0);

    auto made = create_private_folder(folder);
    ASSERT_FALSE(made) << std::oct << mode;
    EXPECT_EQ(made.error().text(), "Operation not permitted (os error 1)") << std::oct << mode;
    EXPECT_EQ(test::lstat_of(folder).st_uid, *other);
    EXPECT_EQ(test::mode_of(folder), mode);
    // Without this the next round would reuse the folder instead of starting from a fresh one.
    fs::remove_all(folder);
  }
}

TEST_F(PrivateFolderTest, UniqueFoldersAreNewClosedAndOurs) {
  test::ScopedUmask no_mask(0);
  fs::create_directories(shared);
  // The same prefix is used twice, so only the generated ending can keep the two names apart.
  auto first = create_unique_private_folder(shared, "velto-tovani-7-");
  auto second = create_unique_private_folder(shared, "velto-tovani-7-");
  ASSERT_TRUE(first) << first.error().text();
  ASSERT_TRUE(second) << second.error().text();
  EXPECT_NE(*first, *second);
  for (const fs::path& made : {*first, *second}) {
    EXPECT_EQ(made.parent_path(), shared);
    EXPECT_TRUE(made.filename().string().starts_with("velto-tovani-7-")) << made;
    // The prefix has 15 characters and the generated ending 6, so each name is 21 long.
    EXPECT_EQ(made.filename().string().size(), std::string("velto-tovani-7-").size() + 6) << made;
    const struct stat info = test::lstat_of(made);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
  }

  test::write_text(scratch.path() / "file", "not a folder");
  // The parent here is a plain file, so the failure must come back as the system's error.
  auto refused = create_unique_private_folder(scratch.path() / "file", "x-");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace platform
