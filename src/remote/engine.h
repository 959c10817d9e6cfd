#pragma once

// The remote-desktop engine, a separately installed program: where it is, running it with one
// flag, running a PowerShell script, and reading its status line.
//
//   if (auto engine = remote::find_engine()) {
//     auto text = remote::run_engine(*engine, "--velto-info");   // its standard output, trimmed
//   }

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "platform/result.h"

namespace remote {

// Reads an environment variable; none when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The places the engine may be, in the order they are tried: the "engine" folder beside the
// running program (when its path is known), then the program-files folders named by
// "ProgramFiles" and "ProgramW6432" (each when set and valid UTF-8), with both spellings of the
// file name.
[[nodiscard]] std::vector<std::filesystem::path> engine_candidates(
    const std::optional<std::filesystem::path>& executable, const EnvLookup& env);

// The first candidate that is a regular file once links are followed; none when none is.
[[nodiscard]] std::optional<std::filesystem::path> first_engine(
    const std::vector<std::filesystem::path>& candidates);

// The engine as installed on this machine, looked up afresh on every call.
[[nodiscard]] std::optional<std::filesystem::path> find_engine();

// Runs the engine with the one flag, without a console window and with empty input, waits for
// it, and gives its standard output as UTF-8 trimmed of white space. Its exit status and error
// output are not looked at. Fails with the system's error text when it cannot be started.
[[nodiscard]] platform::Result<std::string> run_engine(const std::filesystem::path& engine,
                                                       std::string_view flag);

// Runs "powershell -NoProfile -NonInteractive -Command <script>" without a console window and
// with the standard streams inherited, waits for it, and gives how it ended. A failure to start
// or wait for it is an error (the system's error text).
[[nodiscard]] platform::Result<platform::ExitStatus> run_powershell_script(const std::string& script);

// The failure text of a script that did not end with exit code 0: "powershell exited with code
// 1", or "powershell was ended by signal 9".
[[nodiscard]] std::string powershell_failure(const platform::ExitStatus& status);

// The status object of what `--velto-info` printed: the first line that starts with "{" (after
// white space), parsed, or an empty object; "installed" is set to true, and "id" to null unless
// "service" is the boolean true.
[[nodiscard]] nlohmann::json engine_info_from_output(std::string_view output);

}  // namespace remote
