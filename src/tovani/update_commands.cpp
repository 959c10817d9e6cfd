#include "tovani/update_commands.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <string>
#include <thread>

#include "platform/file_append.h"
#include "platform/process.h"
#include "tovani/download.h"
#include "tovani/download_arms.h"
#include "tovani/text.h"
#include "webshell/invoke_args.h"

namespace tovani {

namespace {

using webshell::Answer;
using webshell::InvokeRequest;

constexpr std::string_view kUpdateProgressEvent = "velto://update-progress";
constexpr std::chrono::milliseconds kExitDelay{900};

Answer error(std::string text) {
  return platform::unexpected(std::move(text));
}

std::string lower_file_name(const std::filesystem::path& path) {
  return ascii_lower(path_text(path.filename()));
}

void report_update_chunk(webshell::App& app, const ChunkProgress& progress) {
  // The page learns of a failed event from the missing event alone.
  (void)emit_update_progress(app, UpdateProgress::of(progress.received, progress.total));
}

constexpr Pipeline kUpdate{&managed_slot<UpdateSlot>, kUpdateFolder, &report_update_chunk};

}  // namespace

std::int32_t update_percent(std::uint64_t received, std::uint64_t total) {
  if (total == 0) return -1;
  // std::round rounds halves away from zero.
  const double percent = std::round(static_cast<double>(received) / static_cast<double>(total) * 100.0);
  return static_cast<std::int32_t>(std::min(percent, 100.0));
}

UpdateProgress UpdateProgress::of(std::uint64_t received, std::uint64_t total) {
  return UpdateProgress{.received = received, .total = total, .percent = update_percent(received, total)};
}

nlohmann::ordered_json UpdateProgress::to_json() const {
  return {{"received", received}, {"total", total}, {"percent", percent}};
}

platform::Status emit_update_progress(webshell::App& app, const UpdateProgress& progress) {
  try {
    app.emit(kUpdateProgressEvent, progress.to_json());
  } catch (const std::exception& failure) {
    return platform::unexpected(std::string(failure.what()));
  }
  return {};
}

platform::Command update_installer_command(const std::filesystem::path& path) {
  platform::Command command;
  command.stdout_mode = platform::Stdio::Discard;
  command.stderr_mode = platform::Stdio::Discard;
  const std::string name = lower_file_name(path);
  if (name.ends_with(".exe") || name.ends_with(".msi")) {
    command.program = "cmd";
    command.args = {"/C", "start", "", path.string(), "/S", "/UPDATE", "/R"};
    command.console = platform::Console::NoWindow;
  } else if (name.ends_with(".appimage")) {
    command.program = path.string();
  } else {
    command.program = "xdg-open";
    command.args = {path.string()};
  }
  return command;
}

void exit_after_update(webshell::AppHandle app) {
  std::this_thread::sleep_for(kExitDelay);
  app->exit(0);
}

Answer velto_update_begin(InvokeRequest& request) {
  return begin_arm(kUpdate, request);
}

Answer velto_update_chunk(InvokeRequest& request) {
  return chunk_arm(kUpdate, request);
}

Answer velto_update_install(InvokeRequest& request) {
  auto slot = pipeline_slot(kUpdate, request);
  if (!slot) return error(slot.error());
  // The record stays in the slot, so a failed install can be tried again.
  auto download = copy_download(**slot);
  if (!download) return error(download.error());
  if (auto complete = check_complete(*download, CheckTotal::no); !complete) {
    return error(complete.error());
  }
  if (download->total != 0 && download->total != download->received) return error("size mismatch");

  const platform::Command command = update_installer_command(download->path);
  if (lower_file_name(download->path).ends_with(".appimage")) {
    // The download was written as plain data; an AppImage must carry the execute bit to start.
    (void)platform::make_executable(download->path);
  }
  if (auto started = platform::start_detached(command); !started) {
    return error("Failed to start installer: " + started.error().text());
  }
  std::thread(exit_after_update, request.app).detach();
  return path_text(download->path);
}

}  // namespace tovani
