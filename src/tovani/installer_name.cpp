#include "tovani/installer_name.h"

#include <array>

namespace tovani {

namespace {

constexpr std::size_t kMaxNameBytes = 128;

bool is_kept(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

platform::Result<std::string> check_installer_name(std::string_view filename) {
  if (auto separator = filename.find_last_of("/\\"); separator != std::string_view::npos) {
    filename.remove_prefix(separator + 1);
  }
  std::string kept;
  kept.reserve(filename.size());
  for (char c : filename) {
    if (is_kept(c)) kept += c;
  }
  auto first = kept.find_first_not_of('.');
  if (first == std::string::npos) {
    kept.clear();
  } else {
    kept = kept.substr(first, kept.find_last_not_of('.') - first + 1);
  }
  if (kept.empty() || kept.size() > kMaxNameBytes)
    return platform::unexpected(std::string("bad installer name"));

  std::string lower = kept;
  for (char& c : lower) c = ascii_lower(c);
  constexpr std::array<std::string_view, 4> kKinds = {".exe", ".msi", ".appimage", ".deb"};
  for (std::string_view kind : kKinds) {
    if (lower.ends_with(kind)) return kept;
  }
  return platform::unexpected(std::string("unsupported installer kind"));
}

}  // namespace tovani
