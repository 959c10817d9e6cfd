#include "main/dispatcher.h"

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "remote/commands.h"
#include "signin/commands.h"
#include "tovani/commands.h"
#include "tovani/update_commands.h"
#include "webshell/app.h"
#include "windows/open_window.h"
#include "windows/page_gate.h"
#include "windows/speech.h"
#include "windows/window_control.h"

namespace shell {
namespace {

// Every command name the permission check grants, in order of name length, which the lookup
// relies on (the table checks it when built). The three "meko_" names are granted to the pages
// but have no arm here, so a call of one is answered by the framework's "Command {} not found".
constexpr CommandEntry kCommands[] = {
    {"tts_stop", Runs::sync, &windows::tts_stop},
    {"tts_speak", Runs::sync, &windows::tts_speak},
    {"meko_devtools", Runs::sync, nullptr},
    {"tts_available", Runs::sync, &windows::tts_available},
    {"velto_rd_info", Runs::task, &remote::velto_rd_info},
    {"velto_rd_start", Runs::task, &remote::velto_rd_start},
    {"velto_gate_open", Runs::sync, &windows::velto_gate_open},
    {"velto_gate_show", Runs::sync, &windows::velto_gate_show},
    {"velto_app_ready", Runs::sync, &windows::velto_app_ready},
    {"meko_set_options", Runs::sync, nullptr},
    {"velto_window_ctl", Runs::task, &windows::velto_window_ctl},
    {"velto_open_window", Runs::task, &windows::velto_open_window},
    {"velto_signin_mint", Runs::task, &signin::velto_signin_mint},
    {"velto_update_begin", Runs::sync, &tovani::velto_update_begin},
    {"velto_update_chunk", Runs::sync, &tovani::velto_update_chunk},
    {"velto_tovani_begin", Runs::sync, &tovani::velto_tovani_begin},
    {"velto_tovani_chunk", Runs::sync, &tovani::velto_tovani_chunk},
    {"velto_signin_share", Runs::task, &signin::velto_signin_share},
    {"velto_signin_state", Runs::sync, &signin::velto_signin_state},
    {"velto_tovani_cancel", Runs::sync, &tovani::velto_tovani_cancel},
    {"velto_tovani_launch", Runs::sync, &tovani::velto_tovani_launch},
    {"velto_signin_forget", Runs::task, &signin::velto_signin_forget},
    {"meko_private_window", Runs::sync, nullptr},
    {"velto_update_install", Runs::sync, &tovani::velto_update_install},
    {"velto_tovani_install", Runs::task, &tovani::velto_tovani_install},
    {"velto_open_app_window", Runs::sync, &windows::velto_open_app_window},
    {"velto_rd_new_password", Runs::task, &remote::velto_rd_new_password},
    {"velto_rd_set_password", Runs::task, &remote::velto_rd_set_password},
    {"velto_tovani_installed", Runs::task, &tovani::velto_tovani_installed},
    {"velto_signin_forget_here", Runs::task, &signin::velto_signin_forget_here},
};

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

CommandTable::CommandTable(std::span<const CommandEntry> entries) : entries_(entries) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const std::size_t length = entries_[i].name.size();
    if (length > kLongestName || (i > 0 && entries_[i - 1].name.size() > length))
      throw std::logic_error("command table out of length order at " + std::string(entries_[i].name));
    auto& range = by_length_[length];
    if (range.begin == range.end) range.begin = i;
    range.end = i + 1;
  }
}

const CommandEntry* CommandTable::find(std::string_view name) const {
  if (name.size() > kLongestName) return nullptr;
  const Range& range = by_length_[name.size()];
  for (std::size_t i = range.begin; i < range.end; ++i)
    if (entries_[i].name == name) return &entries_[i];
  return nullptr;
}

bool CommandTable::dispatch(webshell::InvokeRequest& request) const {
  const CommandEntry* entry = find(request.command);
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
  // The runtime takes copyable jobs, so the move-only request travels in a shared holder; it is
  // released with the job once the answer is sent.
  auto owned = std::make_shared<webshell::InvokeRequest>(std::move(request));
  app->runtime().spawn([owned, arm] {
    auto answer = run_arm(arm, *owned);
    owned->responder.respond(std::move(answer));
  });
  return true;
}

const CommandTable& command_table() {
  static const CommandTable table(kCommands);
  return table;
}

bool invoke_dispatcher(webshell::InvokeRequest& request) {
  return command_table().dispatch(request);
}

}  // namespace shell
