#pragma once

// A scratch folder and the small helpers that the folder and download-file tests share: the
// mode and owner of a path as it stands, file contents, and another user to hand things to.

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "unit_support.h"

namespace platform::test {

namespace fs = std::filesystem;

using test_support::read_text;
using test_support::ScratchFolder;
using test_support::write_text;

// Sets the process umask for the lifetime of the object.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// The path itself as it stands (a link is not followed).
inline struct stat lstat_of(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) info.st_mode = 0;
  return info;
}

inline mode_t mode_of(const fs::path& path) {
  return lstat_of(path).st_mode & 07777;
}

// A user other than the effective one, for paths that must belong to somebody else. Only root
// can give a path away, so this is none for anyone else.
inline std::optional<uid_t> other_user() {
  if (::geteuid() != 0) return std::nullopt;
  const struct passwd* nobody = ::getpwnam("nobody");
  return nobody ? nobody->pw_uid : 65534;
}

}  // namespace platform::test
