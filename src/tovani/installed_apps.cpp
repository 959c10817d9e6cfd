#include "tovani/installed_apps.h"

#include <filesystem>
#include <string>

#include "platform/utf8_text.h"
#include "tovani/text.h"

namespace tovani {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The folder of a path: none for a path that has no parent (a root, the empty text); the
// empty text for a bare file name.
std::optional<std::string> parent_folder(std::string_view text) {
  std::filesystem::path path{std::string(text)};
  // "dir/sub/" names "dir/sub", whose parent is "dir".
  while (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
  if (!path.has_relative_path()) return std::nullopt;
  return path_text(path.parent_path());
}

}  // namespace

platform::Command installed_apps_command() {
  platform::Command command;
  command.program = "powershell";
  command.args = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy",
                  "Bypass",     "-Command",        std::string(kInstalledAppsScript)};
  command.stdout_mode = platform::Stdio::Capture;
  command.stderr_mode = platform::Stdio::Capture;
  command.console = platform::Console::NoWindow;
  return command;
}

InstalledApp fill_install_location(InstalledApp element) {
  if (!element.is_object()) return element;
  if (auto location = element.find("location"); location != element.end() && location->is_string() &&
                                                !location->get_ref<const std::string&>().empty()) {
    return element;
  }
  auto icon = element.find("icon");
  if (icon == element.end() || !icon->is_string()) return element;

  std::string_view path = icon->get_ref<const std::string&>();
  while (path.starts_with('"')) path.remove_prefix(1);
  while (path.ends_with('"')) path.remove_suffix(1);
  path = path.substr(0, path.find(','));

  if (auto folder = parent_folder(path)) element["location"] = std::move(*folder);
  return element;
}

nlohmann::json parse_installed_apps(std::string_view output) {
  std::string text = platform::lossy_utf8(output);
  std::string_view rest = text;
  while (rest.starts_with(kByteOrderMark)) rest.remove_prefix(kByteOrderMark.size());
  rest = platform::trim_white_space(rest);

  nlohmann::json parsed = nlohmann::json::parse(rest, nullptr, /*allow_exceptions=*/false);
  nlohmann::json list = nlohmann::json::array();
  if (parsed.is_array()) {
    for (auto& element : parsed) list.push_back(fill_install_location(std::move(element)));
  } else if (parsed.is_object()) {
    list.push_back(fill_install_location(std::move(parsed)));
  }
  return list;
}

nlohmann::json list_installed_apps() {
  // The exit status and standard error say nothing the output does not.
  auto output = platform::run(installed_apps_command());
  if (!output) return nlohmann::json::array();
  return parse_installed_apps(output->stdout_text);
}

}  // namespace tovani
