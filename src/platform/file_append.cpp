#include "platform/file_append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/descriptor.h"
#include "platform/no_follow.h"
#include "platform/write_all.h"

namespace platform {

namespace {

// What is at the path itself, refused unless it is a regular file.
Result<struct stat, OsError> regular_file_stat(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return unexpected(last_os_error());
  if (S_ISLNK(info.st_mode)) return unexpected(os_error(ELOOP));
  if (S_ISDIR(info.st_mode)) return unexpected(os_error(EISDIR));
  if (!S_ISREG(info.st_mode)) return unexpected(os_error(EINVAL));
  return info;
}

}  // namespace

Result<void, OsError> create_or_empty_own_file(const std::filesystem::path& path) {
  return write_file(path, {});
}

Result<AppendingFile, OsError> AppendingFile::open(const std::filesystem::path& path) {
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_APPEND | kNoLinkFlags));
  if (!fd.valid()) return unexpected(last_os_error());
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return unexpected(last_os_error());
  return AppendingFile(std::move(fd), static_cast<std::uint64_t>(info.st_size));
}

Result<void, OsError> AppendingFile::write(std::string_view bytes) {
  return write_all(fd_.get(), bytes);
}

Result<void, OsError> AppendingFile::cut_back() {
  if (::ftruncate(fd_.get(), static_cast<off_t>(opened_length_)) != 0) return unexpected(last_os_error());
  return {};
}

Result<void, OsError> AppendingFile::close() {
  if (::close(fd_.release()) != 0 && errno != EINTR) return unexpected(last_os_error());
  return {};
}

Result<std::uint64_t, OsError> regular_file_size(const std::filesystem::path& path) {
  auto info = regular_file_stat(path);
  if (!info) return unexpected(info.error());
  return static_cast<std::uint64_t>(info->st_size);
}

Result<HeldFile, OsError> HeldFile::open(const std::filesystem::path& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | kNoLinkFlags));
  if (!fd.valid()) return unexpected(last_os_error());
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return unexpected(last_os_error());
  if (!S_ISREG(info.st_mode)) return unexpected(os_error(EINVAL));
  return HeldFile(path, std::move(fd), identity_of(info));
}

Result<bool, OsError> HeldFile::remove_if_still_there() const {
  // Only another program of this user can still swap the file between the look and the unlink:
  // nobody else may write to the folder.
  auto now = regular_file_stat(path_);
  if (!now) return unexpected(now.error());
  if (identity_of(*now) != identity_) return false;
  if (::unlink(path_.c_str()) != 0) return unexpected(last_os_error());
  return true;
}

Result<void, OsError> make_executable(const std::filesystem::path& path) {
  // Changed through a descriptor of the file itself, so a link in its place changes nothing.
  const Descriptor fd(::open(path.c_str(), O_RDONLY | kNoLinkFlags));
  if (!fd.valid()) return unexpected(last_os_error());
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return unexpected(last_os_error());
  mode_t mode = info.st_mode & 07777;
  mode |= S_IXUSR;
  if (mode & S_IRGRP) mode |= S_IXGRP;
  if (mode & S_IROTH) mode |= S_IXOTH;
  if (::fchmod(fd.get(), mode) != 0) return unexpected(last_os_error());
  return {};
}

}  // namespace platform
