#include "tovani/launch.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "platform/os_error.h"
#include "platform/utf8_text.h"
#include "tovani/text.h"

namespace tovani {

namespace {

std::string_view strip_quotes(std::string_view text) {
  while (text.starts_with('"')) text.remove_prefix(1);
  while (text.ends_with('"')) text.remove_suffix(1);
  return text;
}

platform::Result<std::filesystem::path> refuse(std::string_view text) {
  return platform::unexpected(std::string(text));
}

}  // namespace

bool is_program_exe_name(std::string_view file_name) {
  const std::string lower = unicode_lower(platform::lossy_utf8(file_name));
  return lower.ends_with(".exe") && !lower.starts_with("unins");
}

std::optional<std::filesystem::path> find_program_exe(std::filesystem::directory_iterator& listing) {
  const std::filesystem::directory_iterator end;
  while (listing != end) {
    std::filesystem::path path = listing->path();
    std::error_code error;
    listing.increment(error);
    // A listing that fails part-way ends here: there is nothing further to read.
    if (error) listing = end;
    if (is_program_exe_name(path.filename().string())) return path;
  }
  return std::nullopt;
}

platform::Result<std::filesystem::path> program_to_launch(std::string_view page_path) {
  const std::string text(strip_quotes(page_path));
  const std::string lower = unicode_lower(text);
  if (lower.find("velto") == std::string::npos && lower.find("ولتو") == std::string::npos) {
    return refuse(kNotVeltoProgram);
  }

  // No file name holds a NUL; the system would read the path only up to it.
  if (text.find('\0') != std::string::npos) return refuse(kNotInstalled);
  const std::filesystem::path path(text);
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) return refuse(kNotInstalled);
  if (!std::filesystem::is_directory(status)) return path;

  std::filesystem::directory_iterator listing(path, error);
  if (error) return platform::unexpected(platform::os_error(error.value()).text());
  std::vector<std::filesystem::path> programs;
  while (auto program = find_program_exe(listing)) programs.push_back(std::move(*program));
  if (programs.empty()) return refuse(kNoProgramInFolder);
  // path's ordering compares component by component, each by its bytes.
  return *std::min_element(programs.begin(), programs.end());
}

platform::Command launch_command(const std::filesystem::path& program) {
  platform::Command command;
  command.program = "explorer.exe";
  command.args = {program.string()};
  return command;
}

}  // namespace tovani
