#pragma once

// The self-update commands: the shell's own installer arrives in chunks, each chunk reports
// progress to the pages, and the install starts the installer and ends the shell shortly after.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "platform/result.h"
#include "webshell/app.h"
#include "webshell/invoke.h"

namespace tovani {

// The payload of "velto://update-progress".
struct UpdateProgress {
  std::uint64_t received = 0;
  // The announced size; 0 when none was announced.
  std::uint64_t total = 0;
  // -1 when no size was announced, else 0 to 100.
  std::int32_t percent = -1;

  // The progress for these counts, with its percent worked out.
  [[nodiscard]] static UpdateProgress of(std::uint64_t received, std::uint64_t total);

  // {"received":..,"total":..,"percent":..}, members in that order.
  [[nodiscard]] nlohmann::ordered_json to_json() const;
};

// The percent of received in total, rounded half away from zero and capped at 100; -1 when
// total is 0.
[[nodiscard]] std::int32_t update_percent(std::uint64_t received, std::uint64_t total);

// Sends "velto://update-progress" with the progress to every page of the application.
[[nodiscard]] platform::Status emit_update_progress(webshell::App& app, const UpdateProgress& progress);

// How the update installer is started, by the file name's ending (in any case): an .exe or
// .msi through "cmd /C start" with "/S /UPDATE /R", an .AppImage as the program itself, and
// anything else handed to "xdg-open". Output goes to the null device.
[[nodiscard]] platform::Command update_installer_command(const std::filesystem::path& path);

// The thread body run after the installer started: waits 0.9 s, then ends the application with
// exit code 0.
void exit_after_update(webshell::AppHandle app);

// Starts an update download: answers the temporary file's path. Synchronous.
[[nodiscard]] webshell::Answer velto_update_begin(webshell::InvokeRequest& request);

// Appends one base64 chunk, then reports progress: answers the bytes received so far.
// Synchronous.
[[nodiscard]] webshell::Answer velto_update_chunk(webshell::InvokeRequest& request);

// Starts the downloaded installer detached and ends the shell 0.9 s later: answers the
// installer's path. Synchronous.
[[nodiscard]] webshell::Answer velto_update_install(webshell::InvokeRequest& request);

}  // namespace tovani
