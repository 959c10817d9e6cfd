// Any file name a page may send: the kept name must stay one plain component of the download
// folder and be one of the four installer kinds.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "tovani/installer_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view filename(reinterpret_cast<const char*>(data), size);
  auto name = tovani::check_installer_name(filename);
  if (!name) {
    if (name.error() != "bad installer name" && name.error() != "unsupported installer kind") std::abort();
    return 0;
  }
  if (name->empty() || name->size() > 128) std::abort();
  if (name->front() == '.' || name->back() == '.') std::abort();
  for (char c : *name) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_';
    if (!kept) std::abort();  // separators, NUL and everything else outside the set
  }
  // Joined to a folder it names a file directly inside it.
  const std::filesystem::path folder = "/downloads";
  if ((folder / *name).parent_path() != folder) std::abort();
  std::string lower = *name;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (!lower.ends_with(".exe") && !lower.ends_with(".msi") && !lower.ends_with(".appimage") &&
      !lower.ends_with(".deb")) {
    std::abort();
  }
  return 0;
}
