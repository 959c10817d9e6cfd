// The download files: made or emptied, grown, measured and marked as programs, and what each
// does when something else (a link, a FIFO, a folder, another user's file) stands in the file's
// place.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "download_files_fixture.h"
#include "platform/file_append.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The text for ELOOP on Linux, which an open that must not follow links gives when the path itself
// is a link.
constexpr const char* kLinkError = "Too many levels of symbolic links (os error 40)";

// Prepares the download folder but not the file, so each test decides what stands at that path.
// The victim shows whether an operation reached through a link to something outside the folder.
class DownloadFileTest : public testing::Test {
 protected:
  DownloadFileTest() {
    fs::create_directories(folder);
    test::write_text(victim, "precious");
    ::chmod(victim.c_str(), 0644);
  }

  // Comes first because the paths below are initialized from it, and members are initialized in
  // the order they are declared.
  test::ScratchFolder scratch;
  fs::path folder = scratch.path() / "velto-update";
  fs::path file = folder / "Setup.exe";
  // A file of the user's outside the folder, which a planted link points at.
  fs::path victim = scratch.path() / "victim.txt";
};

TEST_F(DownloadFileTest, CreatesAMissingFileEmpty) {
  auto made = create_or_empty_own_file(file);
  ASSERT_TRUE(made) << made.error().text();
  EXPECT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(fs::file_size(file), 0u);
}

TEST_F(DownloadFileTest, EmptiesAnExistingFileOfOursInPlace) {
  test::write_text(file, "an earlier download");
  // The inode number identifies the file itself. If it is the same afterwards, the file was
  // emptied and not replaced by a new one of the same name.
  const ino_t inode = test::lstat_of(file).st_ino;
  auto emptied = create_or_empty_own_file(file);
  ASSERT_TRUE(emptied) << emptied.error().text();
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_EQ(test::lstat_of(file).st_ino, inode);
}

// `arrange` puts something in the place of the file before the call, and `error` is the full text
// the call must then fail with.
struct PlacedThing {
  const char* label;
  std::function<void(const fs::path& file, const fs::path& victim)> arrange;
  std::string error;
};

void PrintTo(const PlacedThing& thing, std::ostream* out) {
  *out << thing.label;
}

class CreateRefusalTest : public DownloadFileTest, public testing::WithParamInterface<PlacedThing> {};

TEST_P(CreateRefusalTest, FailsAndChangesNothing) {
  // An ASSERT that fails inside `arrange` leaves only that function; the rest of this test still
  // runs.
  GetParam().arrange(file, victim);
  // lstat describes the link itself and not its target, so the comparison at the end is about
  // whatever stands at the path.
  const struct stat before = test::lstat_of(file);

  auto made = create_or_empty_own_file(file);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().text(), GetParam().error);

  EXPECT_EQ(test::read_text(victim), "precious");
  // The name the dangling link points at; it would exist if the open had created the target.
  EXPECT_FALSE(fs::exists(scratch.path() / "made-through-the-link"));
  const struct stat after = test::lstat_of(file);
  EXPECT_EQ(after.st_ino, before.st_ino);
  // The mode includes the type, so a link, FIFO or folder must still be what it was.
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_size, before.st_size);
}

// The FIFO's error 6 is ENXIO, which a non-blocking open for writing gives while nobody has the
// FIFO open for reading.
const PlacedThing kCreateRefusals[] = {
    {"link_to_a_file", [](const fs::path& file, const fs::path& victim) { fs::create_symlink(victim, file); },
     kLinkError},
    // Without care the open would create the link's target.
    {"dangling_link",
     [](const fs::path& file, const fs::path& victim) {
       // The target lies in the scratch folder beside the victim and does not exist yet, so its
       // appearance would show that the link was followed.
       fs::create_symlink(victim.parent_path() / "made-through-the-link", file);
     },
     kLinkError},
    // Opening a FIFO for writing waits for a reader; it must fail at once instead.
    {"fifo", [](const fs::path& file, const fs::path&) { ASSERT_EQ(::mkfifo(file.c_str(), 0666), 0); },
     "No such device or address (os error 6)"},
    {"folder", [](const fs::path& file, const fs::path&) { fs::create_directory(file); },
     "Is a directory (os error 21)"},
};

INSTANTIATE_TEST_SUITE_P(InTheFilesPlace, CreateRefusalTest, testing::ValuesIn(kCreateRefusals),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(DownloadFileTest, AnotherUsersFileIsNotEmptied) {
  const auto other = test::other_user();
  // Changing a file's owner needs root, so without a second user to give it to the test is skipped
  // and not failed.
  if (!other) GTEST_SKIP() << "only root can give a file to another user";
  // Writable by everyone, so only the owner check stands between it and the truncation.
  test::write_text(file, "their installer");
  ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
  // A group of -1 leaves the group as it is; only the owner changes.
  ASSERT_EQ(::chown(file.c_str(), *other, static_cast<gid_t>(-1)), 0);

  auto made = create_or_empty_own_file(file);
  ASSERT_FALSE(made);
  // Error 1 is EPERM. A refusal because of the file's mode would be EACCES, error 13.
  EXPECT_EQ(made.error().text(), "Operation not permitted (os error 1)");
  EXPECT_EQ(test::read_text(file), "their installer");
  EXPECT_EQ(test::lstat_of(file).st_uid, *other);
}

TEST_F(DownloadFileTest, AppendsToTheFileButNeverThroughALink) {
  test::write_text(file, "AB");
  {
    // Opened in a scope of its own, so the first handle is gone before the file is replaced by a
    // link.
    auto appending = AppendingFile::open(file);
    ASSERT_TRUE(appending);
    ASSERT_TRUE(appending->write("CD"));
    ASSERT_TRUE(appending->write("EF"));
    ASSERT_TRUE(appending->close());
  }
  EXPECT_EQ(test::read_text(file), "ABCDEF");

  // The name has to be free first, because create_symlink fails when something already stands
  // there.
  fs::remove(file);
  fs::create_symlink(victim, file);
  auto appending = AppendingFile::open(file);
  ASSERT_FALSE(appending);
  EXPECT_EQ(appending.error().text(), kLinkError);
  EXPECT_EQ(test::read_text(victim), "precious");
}

TEST_F(DownloadFileTest, CutBackTakesTheFileToItsLengthWhenOpened) {
  test::write_text(file, "AB");
  auto appending = AppendingFile::open(file);
  ASSERT_TRUE(appending);
  ASSERT_TRUE(appending->write("CDEF"));
  // The file had 2 bytes when opened and has 6 after the write; cutting back leaves "AB". The next
  // write must land at the new end and give "ABX", not at the old offset 6, which would leave a
  // gap of zero bytes.
  ASSERT_TRUE(appending->cut_back());
  ASSERT_TRUE(appending->write("X"));
  ASSERT_TRUE(appending->close());
  EXPECT_EQ(test::read_text(file), "ABX");
}

// Opening for appending expects the file to be there already, for example from
// create_or_empty_own_file.
TEST_F(DownloadFileTest, AppendDoesNotCreateAMissingFile) {
  auto appending = AppendingFile::open(file);
  ASSERT_FALSE(appending);
  EXPECT_EQ(appending.error().text(), "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(file));
}

// A missing `size` means that measuring must fail with `error`; when a size is given, `error` is
// not read.
struct SizeCase {
  const char* label;
  std::function<void(const fs::path& file, const fs::path& victim)> arrange;
  std::optional<std::uint64_t> size;
  std::string error;
};

void PrintTo(const SizeCase& size, std::ostream* out) {
  *out << size.label;
}

class RegularFileSizeTest : public DownloadFileTest, public testing::WithParamInterface<SizeCase> {};

TEST_P(RegularFileSizeTest, MeasuresOnlyARegularFileAtThePath) {
  GetParam().arrange(file, victim);
  auto size = regular_file_size(file);
  if (GetParam().size) {
    ASSERT_TRUE(size) << size.error().text();
    EXPECT_EQ(*size, *GetParam().size);
  } else {
    // The size in the message is read only when the call succeeded against expectation, so there
    // is a value to print.
    ASSERT_FALSE(size) << *size;
    EXPECT_EQ(size.error().text(), GetParam().error);
  }
}

// An empty file is a success with size 0, distinct from the failures, which carry no size. A
// folder and a FIFO are refused with different errors, 21 (EISDIR) and 22 (EINVAL).
const SizeCase kSizeCases[] = {
    {"regular", [](const fs::path& file, const fs::path&) { test::write_text(file, "12345"); }, 5, ""},
    {"empty", [](const fs::path& file, const fs::path&) { test::write_text(file, ""); }, 0, ""},
    // The victim has a length; a link must not lend it to the download.
    {"link_to_a_file", [](const fs::path& file, const fs::path& victim) { fs::create_symlink(victim, file); },
     std::nullopt, kLinkError},
    {"missing", [](const fs::path&, const fs::path&) {}, std::nullopt,
     "No such file or directory (os error 2)"},
    {"folder", [](const fs::path& file, const fs::path&) { fs::create_directory(file); }, std::nullopt,
     "Is a directory (os error 21)"},
    {"fifo", [](const fs::path& file, const fs::path&) { ASSERT_EQ(::mkfifo(file.c_str(), 0666), 0); },
     std::nullopt, "Invalid argument (os error 22)"},
};

INSTANTIATE_TEST_SUITE_P(AtThePath, RegularFileSizeTest, testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Permission bits in octal, before and after the call.
struct ModeCase {
  mode_t before;
  mode_t after;
};

void PrintTo(const ModeCase& mode, std::ostream* out) {
  *out << std::oct << mode.before;
}

class MakeExecutableTest : public DownloadFileTest, public testing::WithParamInterface<ModeCase> {};

// Each class that may read also gets execute, and the others get nothing. For 0640 the read bits
// are 0440; moved two places down they are 0110, and adding them gives 0750.
TEST_P(MakeExecutableTest, AddsExecuteWhereReadIsAllowed) {
  test::write_text(file, "#!/bin/sh\n");
  // Sets the exact mode, since the mode of a newly written file depends on the umask.
  ASSERT_EQ(::chmod(file.c_str(), GetParam().before), 0);
  auto made = make_executable(file);
  ASSERT_TRUE(made) << made.error().text();
  EXPECT_EQ(test::mode_of(file), GetParam().after);
}

// 0604 has no read for the group, so the group stays without execute in 0705. 0755 already has its
// execute bits and must come out unchanged.
const ModeCase kModeCases[] = {{0644, 0755}, {0600, 0700}, {0640, 0750}, {0604, 0705}, {0755, 0755}};

// Builds the name from the three octal digits, so 0640 gives "from_640". The first digit is not
// masked, which works while the table holds no bits above 0777.
INSTANTIATE_TEST_SUITE_P(Modes, MakeExecutableTest, testing::ValuesIn(kModeCases), [](const auto& info) {
  return "from_" + std::to_string(info.param.before >> 6) + std::to_string((info.param.before >> 3) & 7) +
         std::to_string(info.param.before & 7);
});

TEST_F(DownloadFileTest, MakeExecutableLeavesALinksTargetAlone) {
  fs::create_symlink(victim, file);
  auto made = make_executable(file);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().text(), kLinkError);
  // The mode set in the fixture's constructor; following the link would have made it 0755.
  EXPECT_EQ(test::mode_of(victim), 0644u);
}

}  // namespace
}  // namespace platform
