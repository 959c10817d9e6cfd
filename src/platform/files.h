#pragma once

// Files and folders: what the shared sign-in files need of the file system.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/descriptor.h"
#include "platform/os_error.h"
#include "platform/result.h"

namespace platform {

// Which file a path named at one moment: a later file at the same path has another identity.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct FileInfo {
  FileIdentity identity;
  // Last-write time, nanoseconds since the Unix epoch.
  std::int64_t modified_ns = 0;
  // A regular file owned by the effective user (not a link, folder or FIFO, not someone else's).
  bool own_regular_file = false;
};

// Why an exclusive create failed.
struct CreateError {
  enum class Kind { AlreadyExists, Other };
  Kind kind = Kind::Other;
  OsError os;
};

// Creates the folder and its missing parents; existing ones are fine.
[[nodiscard]] Result<void, OsError> create_directories(const std::filesystem::path& dir);

// A file that create_new_file made, kept open while this object lives. While it is open its
// identity cannot pass to another file, even after the path was deleted and made anew.
class NewFile {
 public:
  [[nodiscard]] const FileIdentity& identity() const { return identity_; }

 private:
  friend Result<NewFile, CreateError> create_new_file(const std::filesystem::path&, std::string_view);
  NewFile(Descriptor descriptor, FileIdentity identity)
      : descriptor_(std::move(descriptor)), identity_(identity) {}
  Descriptor descriptor_;
  FileIdentity identity_;
};

// Creates the file only if nothing exists at the path (never opening an existing file) and
// writes the contents (a failure to write is ignored).
[[nodiscard]] Result<NewFile, CreateError> create_new_file(const std::filesystem::path& path,
                                                           std::string_view contents);

// The identity and last-write time of what is at the path itself (a link is not followed);
// none when it cannot be read (missing, say).
[[nodiscard]] std::optional<FileInfo> file_info(const std::filesystem::path& path);

// Sets the file's last-write time (nanoseconds since the Unix epoch).
[[nodiscard]] Result<void, OsError> set_modified_time(const std::filesystem::path& path,
                                                      std::int64_t modified_ns);

// Deletes the file.
[[nodiscard]] Result<void, OsError> remove_file(const std::filesystem::path& path);

// Reading and writing never go through a link in the file's place ("Too many levels of symbolic
// links"), and an existing file must be a regular file of the effective user's own ("Operation
// not permitted"), checked before anything in it changes.

// The whole file as bytes.
[[nodiscard]] Result<std::string, OsError> read_file(const std::filesystem::path& path);

// Creates the file or empties an existing one, and writes the whole text.
[[nodiscard]] Result<void, OsError> write_file(const std::filesystem::path& path, std::string_view contents);

// The wall clock in nanoseconds since the Unix epoch, on the same scale as file times.
[[nodiscard]] std::int64_t wall_clock_ns();

// An exclusive advisory lock on a folder, held while the object lives. The kernel drops it
// when the process dies, so a crashed holder never leaves it behind. Two objects in one process
// exclude each other too.
class FolderLock {
 public:
  // Blocks until the lock is taken.
  [[nodiscard]] static Result<FolderLock, OsError> acquire(const std::filesystem::path& dir);

 private:
  explicit FolderLock(Descriptor descriptor) : descriptor_(std::move(descriptor)) {}
  // Closing the descriptor drops the lock.
  Descriptor descriptor_;
};

}  // namespace platform
