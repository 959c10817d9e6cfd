#pragma once

// Start-up: the start address and display title handed to the set-up step, and the shell's
// start routine.

#include <string>
#include <string_view>
#include <vector>

namespace shell {

// What start-up hands to the set-up step; fixed for the life of the process.
struct StartupInfo {
  std::string display_name;
  std::string start_url;
};

// The start address: the first argument after the program name, exactly as passed, when it is an
// https address whose host is the panel host; else the panel address.
[[nodiscard]] std::string choose_start_url(const std::vector<std::string>& args);

// The display title for a display language code: Persian gives "برلیکس", anything else "Brellix".
[[nodiscard]] std::string display_name_for(std::string_view language);

// The display title for the user's display language.
[[nodiscard]] std::string app_display_name();

// The shell's start routine: never returns; the process ends inside it with its exit code.
[[noreturn]] void shell_main(std::vector<std::string> args);

}  // namespace shell
