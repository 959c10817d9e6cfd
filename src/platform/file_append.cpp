#include "platform/file_append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

Result<void, OsError> append_to_existing_file(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return unexpected(last_os_error());
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      const OsError error = last_os_error();
      ::close(fd);
      return unexpected(error);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  // A failed close can mean the data did not reach the disk (full or remote file systems).
  if (::close(fd) != 0 && errno != EINTR) return unexpected(last_os_error());
  return {};
}

Result<void, OsError> make_executable(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return unexpected(last_os_error());
  mode_t mode = info.st_mode & 07777;
  mode |= S_IXUSR;
  if (mode & S_IRGRP) mode |= S_IXGRP;
  if (mode & S_IROTH) mode |= S_IXOTH;
  if (::chmod(path.c_str(), mode) != 0) return unexpected(last_os_error());
  return {};
}

}  // namespace platform
