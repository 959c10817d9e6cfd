#pragma once

// Launching an installed platform program, given its executable or its install folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"
#include "platform/result.h"

namespace tovani {

inline constexpr std::string_view kNotVeltoProgram = "not a Velto program";
inline constexpr std::string_view kNotInstalled = "not installed";
inline constexpr std::string_view kNoProgramInFolder = "no program in this folder";

// Whether a folder entry of this name can be the program: it ends with ".exe" and does not
// begin with "unins" (both after full Unicode lower-casing), so uninstallers are never chosen.
[[nodiscard]] bool is_program_exe_name(std::string_view file_name);

// The next entry of the listing that is_program_exe_name accepts, or none at the end. Entries
// that cannot be read are skipped; entries are not tested for being files.
[[nodiscard]] std::optional<std::filesystem::path> find_program_exe(
    std::filesystem::directory_iterator& listing);

// The program that the page's path names: the path itself (surrounding double quotes removed)
// when it is a file, else the first accepted entry of the folder in byte order. Refuses paths
// without the platform's name, paths that do not exist and folders without a program.
[[nodiscard]] platform::Result<std::filesystem::path> program_to_launch(std::string_view page_path);

// The command that starts the program through the Windows shell, left running.
[[nodiscard]] platform::Command launch_command(const std::filesystem::path& program);

}  // namespace tovani
