#include "main/dispatcher.h"

#include <array>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "main/page_gate.h"
#include "webshell/app.h"

namespace shell {
namespace {

// The arms of later work are added here, one line each, by replacing the null.
constexpr std::array<CommandEntry, 27> kCommands = {{
    {"tts_stop", Runs::sync, nullptr},
    {"tts_speak", Runs::sync, nullptr},
    {"tts_available", Runs::sync, nullptr},
    {"velto_rd_info", Runs::task, nullptr},
    {"velto_rd_start", Runs::task, nullptr},
    {"velto_gate_open", Runs::sync, &velto_gate_open},
    {"velto_gate_show", Runs::sync, &velto_gate_show},
    {"velto_app_ready", Runs::sync, &velto_app_ready},
    {"velto_window_ctl", Runs::task, nullptr},
    {"velto_open_window", Runs::task, nullptr},
    {"velto_signin_mint", Runs::task, nullptr},
    {"velto_update_begin", Runs::sync, nullptr},
    {"velto_update_chunk", Runs::sync, nullptr},
    {"velto_tovani_begin", Runs::sync, nullptr},
    {"velto_tovani_chunk", Runs::sync, nullptr},
    {"velto_signin_share", Runs::task, nullptr},
    {"velto_signin_state", Runs::sync, nullptr},
    {"velto_tovani_cancel", Runs::sync, nullptr},
    {"velto_tovani_launch", Runs::sync, nullptr},
    {"velto_signin_forget", Runs::task, nullptr},
    {"velto_update_install", Runs::sync, nullptr},
    {"velto_tovani_install", Runs::task, nullptr},
    {"velto_open_app_window", Runs::sync, nullptr},
    {"velto_rd_new_password", Runs::task, nullptr},
    {"velto_rd_set_password", Runs::task, nullptr},
    {"velto_tovani_installed", Runs::task, nullptr},
    {"velto_signin_forget_here", Runs::task, nullptr},
}};

constexpr std::size_t kLongestName = 24;

// For each name length, the range of kCommands holding the names of that length. The table is
// kept in order of length, so each range is contiguous.
struct LengthGroup {
  std::size_t begin = 0;
  std::size_t end = 0;
};

constexpr std::array<LengthGroup, kLongestName + 1> build_length_index() {
  std::array<LengthGroup, kLongestName + 1> index{};
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    auto& group = index[kCommands[i].name.size()];
    if (group.begin == group.end) group.begin = i;
    group.end = i + 1;
  }
  return index;
}

constexpr bool sorted_by_length() {
  for (std::size_t i = 1; i < kCommands.size(); ++i)
    if (kCommands[i - 1].name.size() > kCommands[i].name.size()) return false;
  return kCommands.back().name.size() <= kLongestName;
}
static_assert(sorted_by_length(), "the command table must stay in order of name length");

constexpr auto kByLength = build_length_index();

webshell::Answer run_arm(CommandArm arm, webshell::InvokeRequest& request) {
  // An arm that throws is answered like one that failed.
  try {
    return arm(request);
  } catch (const std::exception& error) {
    return platform::unexpected(std::string(error.what()));
  } catch (...) {
    return platform::unexpected("command " + request.command + " failed");
  }
}

}  // namespace

std::span<const CommandEntry> command_table() {
  return kCommands;
}

const CommandEntry* find_command(std::string_view name) {
  if (name.size() > kLongestName) return nullptr;
  const auto& group = kByLength[name.size()];
  for (std::size_t i = group.begin; i < group.end; ++i)
    if (kCommands[i].name == name) return &kCommands[i];
  return nullptr;
}

bool invoke_dispatcher(webshell::InvokeRequest& request) {
  const CommandEntry* entry = find_command(request.command);
  if (entry == nullptr || entry->arm == nullptr) return false;
  const CommandArm arm = entry->arm;
  if (entry->runs == Runs::sync) {
    auto answer = run_arm(arm, request);
    request.responder.respond(std::move(answer));
    return true;
  }
  auto app = request.app;
  if (!app) {
    request.responder.reject("command " + request.command + ": no application to run it on");
    return true;
  }
  // The runtime takes copyable jobs, so the move-only request travels in a shared holder.
  auto owned = std::make_shared<webshell::InvokeRequest>(std::move(request));
  app->runtime().spawn([owned, arm] {
    auto answer = run_arm(arm, *owned);
    owned->responder.respond(std::move(answer));
  });
  return true;
}

bool invoke_dispatcher_shim(webshell::InvokeRequest& request) {
  return invoke_dispatcher(request);
}

}  // namespace shell
