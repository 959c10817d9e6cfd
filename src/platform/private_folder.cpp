#include "platform/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/descriptor.h"

namespace platform {

Result<void, OsError> create_private_folder(const std::filesystem::path& dir) {
  if (const std::filesystem::path parent = dir.parent_path(); !parent.empty()) {
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error) return unexpected(os_error(error.value()));
  }
  if (::mkdir(dir.c_str(), S_IRWXU) != 0 && errno != EEXIST) return unexpected(last_os_error());

  // Whatever is there now is judged through one descriptor, so it cannot be swapped between
  // the checks. With O_NOFOLLOW a symbolic link fails like a file: "Not a directory".
  const Descriptor folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) return unexpected(last_os_error());
  struct stat info {};
  if (::fstat(folder.get(), &info) != 0) return unexpected(last_os_error());
  // Someone else's folder is theirs to change under us.
  if (info.st_uid != ::geteuid()) return unexpected(os_error(EPERM));
  // Earlier builds made the folder with the process umask, so ours may be group-writable. As
  // its owner we can shut others out for good; whatever they left inside is judged file by
  // file when it is opened.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && ::fchmod(folder.get(), S_IRWXU) != 0)
    return unexpected(last_os_error());
  return {};
}

Result<std::filesystem::path, OsError> create_unique_private_folder(const std::filesystem::path& parent,
                                                                    std::string_view prefix) {
  std::string pattern = (parent / std::string(prefix)).string() + "XXXXXX";
  // mkdtemp makes the folder 0700 whatever the umask, and fails rather than reuse a name.
  if (::mkdtemp(pattern.data()) == nullptr) return unexpected(last_os_error());
  return std::filesystem::path(pattern);
}

std::uint32_t current_user_id() {
  return static_cast<std::uint32_t>(::geteuid());
}

}  // namespace platform
