#pragma once

// The process environment. Reads are fresh on every call.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The variable's value; none when it is not set (an empty value is a value).
[[nodiscard]] std::optional<std::string> get_env(const std::string& name);

// Sets the variable, replacing any value.
void set_env(const std::string& name, const std::string& value);

// Removes the variable.
void unset_env(const std::string& name);

}  // namespace platform
