#include "tovani/install.h"

#include "platform/file_append.h"
#include "tovani/text.h"

namespace tovani {

std::int32_t answered_exit_code(const platform::ExitStatus& status) {
  if (!status.code) return -1;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(*status.code));
}

platform::Command installer_command(const std::filesystem::path& path) {
  std::vector<std::string> args = {"/C", "start", "", "/wait"};
  if (ascii_lower(path_text(path)).ends_with(".msi")) {
    args.insert(args.end(), {"msiexec", "/i", path.string(), "/qn"});
  } else {
    args.insert(args.end(), {path.string(), "/S"});
  }
  platform::Command command;
  command.program = "cmd";
  command.args = std::move(args);
  command.console = platform::Console::NoWindow;
  return command;
}

platform::Result<InstallResult> run_installer(const std::filesystem::path& path,
                                              const std::string& /*kind*/) {
  // What is at the path afterwards may be another download of this user by then; only the file
  // that ran is cleaned up.
  const auto ran = platform::HeldFile::open(path);
  auto output = platform::run(installer_command(path));
  if (!output) return platform::unexpected(output.error().text());
  if (ran) (void)ran->remove_if_still_there();
  return InstallResult{.exit = answered_exit_code(output->status)};
}

}  // namespace tovani
