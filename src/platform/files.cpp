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
#include "platform/no_follow.h"
#include "platform/write_all.h"

namespace platform {

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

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

}  // namespace

Result<void, OsError> create_directories(const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return unexpected(os_error(error.value()));
  return {};
}

Result<NewFile, CreateError> create_new_file(const std::filesystem::path& path, std::string_view contents) {
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!fd.valid()) {
    const int code = errno;
    return unexpected(CreateError{
        code == EEXIST ? CreateError::Kind::AlreadyExists : CreateError::Kind::Other, os_error(code)});
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    const OsError error = last_os_error();
    // Nobody could know this file as theirs yet; do not leave it behind.
    (void)::unlink(path.c_str());
    return unexpected(CreateError{CreateError::Kind::Other, error});
  }
  (void)write_all(fd.get(), contents);
  return NewFile(std::move(fd), identity_of(info));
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
  return write_all(fd.get(), contents);
}

std::int64_t wall_clock_ns() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * kNanosPerSecond + now.tv_nsec;
}

Result<FolderLock, OsError> FolderLock::acquire(const std::filesystem::path& dir) {
  Descriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return unexpected(last_os_error());
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return unexpected(last_os_error());
  }
  return FolderLock(std::move(fd));
}

}  // namespace platform
