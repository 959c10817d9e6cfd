#include "platform/temp_dir.h"

#include "platform/environment.h"

namespace platform {

std::filesystem::path temp_dir() {
  if (auto dir = get_env("TMPDIR"); dir && !dir->empty()) return *dir;
  return "/tmp";
}

}  // namespace platform
