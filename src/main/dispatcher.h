#pragma once

// The host command dispatcher: matches the command names this edition serves and runs each
// command's arm on the event-loop thread (sync) or as a task on the async runtime (task).
// An arm reads its own arguments and returns its answer; the dispatcher sends it.

#include <span>
#include <string_view>

#include "webshell/invoke.h"

namespace shell {

// The body of one command.
using CommandArm = webshell::Answer (*)(webshell::InvokeRequest& request);

enum class Runs { sync, task };

struct CommandEntry {
  std::string_view name;
  Runs runs;
  CommandArm arm;  // null while the command's body is not built: the name is then not served
};

// Every name the dispatcher knows, with where it runs and its arm.
[[nodiscard]] std::span<const CommandEntry> command_table();

// The entry whose name is exactly `name` (bytes, case and length), or null.
[[nodiscard]] const CommandEntry* find_command(std::string_view name);

// Serves the request when its name is matched and has an arm: the request is then answered
// exactly once (sync: before this returns; task: from the task) and true is returned. False
// leaves the request untouched for the framework's "Command {} not found".
[[nodiscard]] bool invoke_dispatcher(webshell::InvokeRequest& request);

// What the framework's invoke handler calls.
[[nodiscard]] bool invoke_dispatcher_shim(webshell::InvokeRequest& request);

}  // namespace shell
