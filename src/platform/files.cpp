#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/descriptor.h"

namespace platform {

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// A link in the file's place is not followed, and O_NONBLOCK keeps a FIFO there from blocking
// the open; it changes nothing for regular files.
constexpr int kNoLinkFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// Whether an open file is a regular file of the effective user's own.
bool is_own_regular_file(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

Result<void, OsError> check_own_regular_file(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return unexpected(last_os_error());
  if (!is_own_regular_file(info)) return unexpected(os_error(EPERM));
  return {};
}

// Writes everything, retrying short and interrupted writes.
bool write_all(int fd, std::string_view contents) {
  while (!contents.empty()) {
    const ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

FileIdentity identity_of(const struct stat& info) {
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

Result<void, OsError> create_directories(const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return unexpected(os_error(error.value()));
  return {};
}

NewFile::NewFile(NewFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), identity_(other.identity_) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    identity_ = other.identity_;
  }
  return *this;
}

NewFile::~NewFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

Result<NewFile, CreateError> create_new_file(const std::filesystem::path& path, std::string_view contents) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int code = errno;
    return unexpected(CreateError{
        code == EEXIST ? CreateError::Kind::AlreadyExists : CreateError::Kind::Other, os_error(code)});
  }
  NewFile file(fd, {});
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const OsError error = last_os_error();
    // Nobody could know this file as theirs yet; do not leave it behind.
    (void)::unlink(path.c_str());
    return unexpected(CreateError{CreateError::Kind::Other, error});
  }
  file.identity_ = identity_of(info);
  (void)write_all(fd, contents);
  return file;
}

std::optional<FileInfo> file_info(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return FileInfo{identity_of(info),
                  static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNanosPerSecond + info.st_mtim.tv_nsec,
                  is_own_regular_file(info)};
}

Result<void, OsError> set_modified_time(const std::filesystem::path& path, std::int64_t modified_ns) {
  std::int64_t seconds = modified_ns / kNanosPerSecond;
  std::int64_t nanos = modified_ns % kNanosPerSecond;
  if (nanos < 0) {
    nanos += kNanosPerSecond;
    seconds -= 1;
  }
  const struct timespec times[2] = {{0, UTIME_OMIT},
                                    {static_cast<time_t>(seconds), static_cast<long>(nanos)}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return unexpected(last_os_error());
  return {};
}

Result<void, OsError> remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return unexpected(last_os_error());
  return {};
}

Result<std::string, OsError> read_file(const std::filesystem::path& path) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | kNoLinkFlags));
  if (!fd.valid()) return unexpected(last_os_error());
  if (auto own = check_own_regular_file(fd.get()); !own) return unexpected(own.error());
  std::string contents;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return unexpected(last_os_error());
    }
    if (got == 0) break;
    contents.append(buffer, static_cast<std::size_t>(got));
  }
  return contents;
}

Result<void, OsError> write_file(const std::filesystem::path& path, std::string_view contents) {
  // Not O_TRUNC: a file that is not ours must be refused before anything in it changes.
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | kNoLinkFlags, 0644));
  if (!fd.valid()) return unexpected(last_os_error());
  if (auto own = check_own_regular_file(fd.get()); !own) return unexpected(own.error());
  if (::ftruncate(fd.get(), 0) != 0) return unexpected(last_os_error());
  if (!write_all(fd.get(), contents)) return unexpected(last_os_error());
  return {};
}

std::int64_t wall_clock_ns() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * kNanosPerSecond + now.tv_nsec;
}

Result<FolderLock, OsError> FolderLock::acquire(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return unexpected(last_os_error());
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const OsError error = last_os_error();
    ::close(fd);
    return unexpected(error);
  }
  return FolderLock(fd);
}

FolderLock::FolderLock(FolderLock&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

FolderLock::~FolderLock() {
  // Closing the descriptor drops the lock.
  if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace platform
