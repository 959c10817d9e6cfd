#pragma once

// The desktop bridge script that every page of the shell's windows receives.

#include <string_view>

namespace windows {

// The script text, appended unchanged to the main window's initialization value.
[[nodiscard]] std::string_view bridge_script();

}  // namespace windows
