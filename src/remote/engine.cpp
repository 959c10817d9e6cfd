#include "remote/engine.h"

#include <system_error>
#include <utility>

#include "platform/environment.h"
#include "platform/process.h"
#include "platform/utf8_text.h"

namespace remote {

namespace fs = std::filesystem;

std::vector<fs::path> engine_candidates(const std::optional<fs::path>& executable, const EnvLookup& env) {
  std::vector<fs::path> candidates;
  if (executable && executable->has_parent_path())
    candidates.push_back(executable->parent_path() / "engine" / "veltoremotedesktop.exe");
  for (const char* variable : {"ProgramFiles", "ProgramW6432"}) {
    const std::optional<std::string> value = env(variable);
    if (!value || !platform::decode_utf8(*value)) continue;
    const fs::path folder = fs::path(*value) / "VeltoRemoteDesktop";
    // Installers have used both spellings; on a case-sensitive file system they differ.
    candidates.push_back(folder / "VeltoRemoteDesktop.exe");
    candidates.push_back(folder / "veltoremotedesktop.exe");
  }
  return candidates;
}

std::optional<fs::path> first_engine(const std::vector<fs::path>& candidates) {
  for (const fs::path& candidate : candidates) {
    std::error_code error;
    if (fs::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

std::optional<fs::path> find_engine() {
  std::optional<fs::path> executable;
  if (auto self = platform::current_executable()) executable = std::move(*self);
  return first_engine(engine_candidates(executable, platform::get_env));
}

platform::Result<std::string> run_engine(const fs::path& engine, std::string_view flag) {
  const platform::Command command{
      .program = engine.string(),
      .args = {std::string(flag)},
      .stdin_mode = platform::Stdio::Discard,
      .stdout_mode = platform::Stdio::Capture,
      .stderr_mode = platform::Stdio::Capture,
      .input = {},
      .console = platform::Console::NoWindow,
      .working_directory = std::nullopt,
  };
  auto output = platform::run(command);
  if (!output) return platform::unexpected(output.error().text());
  return std::string(platform::trim_white_space(platform::lossy_utf8(output->stdout_text)));
}

platform::Result<platform::ExitStatus> run_powershell_script(const std::string& script) {
  const platform::Command command{
      .program = "powershell",
      .args = {"-NoProfile", "-NonInteractive", "-Command", script},
      .stdin_mode = platform::Stdio::Inherit,
      .stdout_mode = platform::Stdio::Inherit,
      .stderr_mode = platform::Stdio::Inherit,
      .input = {},
      .console = platform::Console::NoWindow,
      .working_directory = std::nullopt,
  };
  auto child = platform::Child::start(command);
  if (!child) return platform::unexpected(child.error().text());
  auto ended = child->wait();
  if (!ended) return platform::unexpected(ended.error().text());
  return ended->status;
}

std::string powershell_failure(const platform::ExitStatus& status) {
  if (status.code) return "powershell exited with code " + std::to_string(*status.code);
  return "powershell was ended by signal " + std::to_string(status.signal.value_or(0));
}

nlohmann::json engine_info_from_output(std::string_view output) {
  std::string_view status = "{}";
  for (std::size_t at = 0; at <= output.size();) {
    std::size_t end = output.find('\n', at);
    if (end == std::string_view::npos) end = output.size();
    std::string_view line = output.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = platform::trim_start(line);
    if (!line.empty() && line.front() == '{') {
      status = line;
      break;
    }
    at = end + 1;
  }
  nlohmann::json info = nlohmann::json::parse(status, nullptr, /*allow_exceptions=*/false);
  // A line that starts with "{" and parses is an object; anything else counts as saying nothing.
  if (!info.is_object()) info = nlohmann::json::object();
  info["installed"] = true;
  const auto service = info.find("service");
  if (service == info.end() || !service->is_boolean() || !service->get<bool>()) info["id"] = nullptr;
  return info;
}

}  // namespace remote
