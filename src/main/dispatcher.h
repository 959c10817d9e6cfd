#pragma once

// The host command dispatcher: matches the command names this edition serves and runs each
// command's arm on the event-loop thread (sync) or as a task on the async runtime (task).
// An arm reads its own arguments and returns its answer; the dispatcher sends it.

#include <array>
#include <cstddef>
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
  CommandArm arm;  // an entry without one is not served
};

// Command entries indexed by name length, so a name is compared only with names of its own
// length.
class CommandTable {
 public:
  static constexpr std::size_t kLongestName = 24;

  // The entries must be in order of name length, none longer than kLongestName.
  explicit CommandTable(std::span<const CommandEntry> entries);

  // The entry whose name is exactly `name` (bytes, case and length), or null.
  [[nodiscard]] const CommandEntry* find(std::string_view name) const;

  // Serves the request when its name is matched and has an arm: the request is then answered
  // exactly once (sync: before this returns; task: from the task) and true is returned. False
  // leaves the request untouched for the framework's "Command {} not found".
  [[nodiscard]] bool dispatch(webshell::InvokeRequest& request) const;

  [[nodiscard]] std::span<const CommandEntry> entries() const { return entries_; }

 private:
  struct Range {
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  std::span<const CommandEntry> entries_;
  std::array<Range, kLongestName + 1> by_length_{};
};

// The commands of this edition: every name the permission check grants, served or not.
[[nodiscard]] const CommandTable& command_table();

// Dispatches through the edition's command table.
[[nodiscard]] bool invoke_dispatcher(webshell::InvokeRequest& request);

}  // namespace shell
