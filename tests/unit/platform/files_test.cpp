// Objects that hold a file open: each holds exactly one descriptor while it lives, hands it on
// when moved, and lets it go when it ends; a folder lock goes with its descriptor.

#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "open_descriptors.h"
#include "platform/descriptor.h"
#include "unit_support.h"

namespace platform {
namespace {

using test::open_descriptor_count;

TEST(NewFileTest, HoldsOneDescriptorUntilTheLastOwnerGoes) {
  test_support::ScratchFolder scratch;
  const std::size_t before = open_descriptor_count();
  {
    auto first = create_new_file(scratch.path() / "a", "1");
    ASSERT_TRUE(first) << first.error().os.text();
    EXPECT_EQ(open_descriptor_count(), before + 1);
    NewFile moved(std::move(*first));
    EXPECT_EQ(moved.identity(), file_info(scratch.path() / "a")->identity);
    EXPECT_EQ(open_descriptor_count(), before + 1);

    auto second = create_new_file(scratch.path() / "b", "2");
    ASSERT_TRUE(second) << second.error().os.text();
    EXPECT_EQ(open_descriptor_count(), before + 2);
    // Taking another file's place closes the file held before.
    moved = std::move(*second);
    EXPECT_EQ(open_descriptor_count(), before + 1);
    EXPECT_EQ(moved.identity(), file_info(scratch.path() / "b")->identity);
  }
  EXPECT_EQ(open_descriptor_count(), before);
}

TEST(NewFileTest, FailedCreateHoldsNothing) {
  test_support::ScratchFolder scratch;
  ASSERT_TRUE(write_file(scratch.path() / "taken", "x"));
  const std::size_t before = open_descriptor_count();
  auto file = create_new_file(scratch.path() / "taken", "y");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().kind, CreateError::Kind::AlreadyExists);
  EXPECT_EQ(open_descriptor_count(), before);
}

// Whether someone else could take the folder's lock now, judged through a descriptor of its own.
bool lock_is_free(const std::filesystem::path& dir) {
  const Descriptor probe(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  EXPECT_TRUE(probe.valid());
  if (::flock(probe.get(), LOCK_EX | LOCK_NB) == 0) return true;
  EXPECT_EQ(errno, EWOULDBLOCK);
  return false;
}

TEST(FolderLockTest, LockGoesWithTheLastOwner) {
  test_support::ScratchFolder first_dir;
  test_support::ScratchFolder second_dir;
  const std::size_t before = open_descriptor_count();
  {
    auto first = FolderLock::acquire(first_dir.path());
    ASSERT_TRUE(first) << first.error().text();
    EXPECT_FALSE(lock_is_free(first_dir.path()));
    FolderLock moved(std::move(*first));
    EXPECT_FALSE(lock_is_free(first_dir.path()));
    EXPECT_EQ(open_descriptor_count(), before + 1);

    auto second = FolderLock::acquire(second_dir.path());
    ASSERT_TRUE(second) << second.error().text();
    moved = std::move(*second);
    EXPECT_TRUE(lock_is_free(first_dir.path()));
    EXPECT_FALSE(lock_is_free(second_dir.path()));
    EXPECT_EQ(open_descriptor_count(), before + 1);
  }
  EXPECT_TRUE(lock_is_free(second_dir.path()));
  EXPECT_EQ(open_descriptor_count(), before);
}

TEST(FolderLockTest, MissingFolderIsAnErrorAndHoldsNothing) {
  test_support::ScratchFolder scratch;
  const std::size_t before = open_descriptor_count();
  auto lock = FolderLock::acquire(scratch.path() / "missing");
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().code, ENOENT);
  EXPECT_EQ(open_descriptor_count(), before);
}

}  // namespace
}  // namespace platform
