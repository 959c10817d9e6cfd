#pragma once

// Building a Windows command line as text. Windows hands a program one string, which the
// program's C runtime splits back into arguments; these functions quote each argument so that
// the split gives exactly the arguments back.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The argument as one token of a command line: unchanged when it is not empty and holds no
// space, tab, newline, vertical tab or double quote; otherwise in double quotes, with every
// double quote escaped by a backslash and the backslashes before a quote (or before the
// closing quote) doubled.
[[nodiscard]] std::string quote_windows_argument(std::string_view argument);

// The arguments quoted and joined by single spaces.
[[nodiscard]] std::string windows_command_line(const std::vector<std::string>& args);

}  // namespace platform
