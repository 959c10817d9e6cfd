#pragma once

// The framework's own command groups, reached as "plugin:{group}|{command}": the event group,
// the application's reads, and the window and webview reads with the two internal toggles.

#include <optional>
#include <string_view>

#include "webshell/event_hub.h"
#include "webshell/invoke.h"

namespace webshell {

// The framework's own version, as its version query answers it.
inline constexpr std::string_view kFrameworkVersion = "1.0.0";

// The group and command of a "plugin:{group}|{command}" name, or nothing for other names.
struct FrameworkCommandName {
  std::string_view group;
  std::string_view command;
};
[[nodiscard]] std::optional<FrameworkCommandName> split_framework_command(std::string_view name);

// The answer of a framework command; nothing when the framework does not serve the name (the
// caller then answers "Command {} not found").
[[nodiscard]] std::optional<Answer> serve_framework_command(InvokeRequest& request, EventHub& events);

}  // namespace webshell
