#pragma once

// Label globs of the permission check: `*` stands for any run of characters, the empty one
// included; every other character stands for itself, case included.

#include <string_view>

namespace webshell {

// Whether the whole label matches the glob.
[[nodiscard]] bool glob_match(std::string_view glob, std::string_view label);

}  // namespace webshell
