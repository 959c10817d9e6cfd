#pragma once

// Silent installs of catalogue programs: the installer runs through the command interpreter,
// the shell waits for it and answers its exit code.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/process.h"
#include "platform/result.h"

namespace tovani {

// The answer of a catalogue install: {"exit": code} and nothing else.
struct InstallResult {
  // The command interpreter's exit code; codes of 2^31 and more are negative here.
  std::int32_t exit = 0;

  [[nodiscard]] nlohmann::json to_json() const { return {{"exit", exit}}; }
};

// The exit code as answered: the code itself, wrapped to 32 bits, or -1 for a child that was
// ended by a signal and so has none.
[[nodiscard]] std::int32_t answered_exit_code(const platform::ExitStatus& status);

// The silent command line for the installer: "cmd /C start "" /wait" followed by
// "msiexec /i {path} /qn" for an .msi (in any case) and by "{path} /S" for anything else.
[[nodiscard]] platform::Command installer_command(const std::filesystem::path& path);

// Runs the installer and waits for it; deletes the file once it ran, unless another file has
// taken its place meanwhile. `kind` is accepted for the page's sake and changes nothing: the
// file name alone picks the command line. When the command interpreter cannot be started the
// file stays and the answer is the system error.
[[nodiscard]] platform::Result<InstallResult> run_installer(const std::filesystem::path& path,
                                                            const std::string& kind);

}  // namespace tovani
