#pragma once

// The files of a download: making or emptying one, growing it, measuring it and marking it as
// a program. None of them goes through a symbolic link in the file's place: a link planted
// there fails with the system error and its target is left alone.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <utility>

#include "platform/descriptor.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/result.h"

namespace platform {

// Creates the file or empties an existing one. An existing file must be a regular file owned
// by the effective user ("Operation not permitted" otherwise), checked before it is emptied.
[[nodiscard]] Result<void, OsError> create_or_empty_own_file(const std::filesystem::path& path);

// An existing file open for appending (a missing file is an error, never created), for bytes
// that come in several writes. Closed when it goes, if `close` was not called.
class AppendingFile {
 public:
  [[nodiscard]] static Result<AppendingFile, OsError> open(const std::filesystem::path& path);

  // Writes all the bytes at the end. After a failure part of them may be in the file.
  [[nodiscard]] Result<void, OsError> write(std::string_view bytes);

  // Takes the file back to the length it had when it was opened.
  [[nodiscard]] Result<void, OsError> cut_back();

  // A failed close can mean the data did not reach the disk (full or remote file systems).
  [[nodiscard]] Result<void, OsError> close();

 private:
  AppendingFile(Descriptor fd, std::uint64_t opened_length)
      : fd_(std::move(fd)), opened_length_(opened_length) {}

  Descriptor fd_;
  std::uint64_t opened_length_;
};

// The length of the regular file at the path itself; anything else there (a link, a folder)
// is an error.
[[nodiscard]] Result<std::uint64_t, OsError> regular_file_size(const std::filesystem::path& path);

// A regular file held open, so that its identity cannot pass to another file while this lives
// (a freed inode number is soon given out again).
class HeldFile {
 public:
  // Opens the regular file at the path itself; a link there is refused.
  [[nodiscard]] static Result<HeldFile, OsError> open(const std::filesystem::path& path);

  // Deletes the file at the path only while it is still this file, and says whether it did: a
  // file put in its place since is someone else's and stays.
  [[nodiscard]] Result<bool, OsError> remove_if_still_there() const;

 private:
  HeldFile(std::filesystem::path path, Descriptor fd, FileIdentity identity)
      : path_(std::move(path)), fd_(std::move(fd)), identity_(identity) {}

  std::filesystem::path path_;
  Descriptor fd_;
  FileIdentity identity_;
};

// Adds execute permission for the owner (and for group and others where they may read it), so
// the file can be started as a program. Windows has no such bit and succeeds at once.
[[nodiscard]] Result<void, OsError> make_executable(const std::filesystem::path& path);

}  // namespace platform
