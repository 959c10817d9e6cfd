#pragma once

// The remote-desktop panel's host commands. They serve only in the remote-desktop edition;
// every other edition answers "not the remote-desktop app". All four are tasks: each blocks its
// runtime worker while the engine or PowerShell runs.
//
//   auto answer = remote::velto_rd_info(request);   // {"installed": true, "id": null, ...}

#include <string_view>

#include "webshell/invoke.h"

namespace remote {

// Which edition the commands answer for.
enum class Edition { remote_desktop, other };

// Whether a panel address belongs to the remote-desktop edition (it holds "/app/remote-desktop").
[[nodiscard]] bool is_remote_desktop_panel(std::string_view panel_url);

// Whether this build is the remote-desktop edition.
[[nodiscard]] bool is_remote_desktop_build();

// This build's edition.
[[nodiscard]] Edition this_edition();

// The engine's status object, or {"installed": false} when there is no engine.
[[nodiscard]] webshell::Answer engine_info(Edition edition);

// Has the engine install its service, elevated; answers null once PowerShell has ended.
[[nodiscard]] webshell::Answer start_engine_service(Edition edition);

// Has the engine make a new password; answers null.
[[nodiscard]] webshell::Answer new_engine_password(Edition edition);

// Hands the engine the page's password, elevated; answers null once the engine has ended, or
// the failure text when the script did not end with exit code 0.
[[nodiscard]] webshell::Answer set_engine_password(Edition edition, std::string_view password);

// The engine's status for this build's edition. A task.
[[nodiscard]] webshell::Answer velto_rd_info(webshell::InvokeRequest& request);

// Has the engine install its service, for this build's edition. A task.
[[nodiscard]] webshell::Answer velto_rd_start(webshell::InvokeRequest& request);

// Has the engine make a new password, for this build's edition. A task.
[[nodiscard]] webshell::Answer velto_rd_new_password(webshell::InvokeRequest& request);

// Hands the engine the page's `password` (a required string, read before anything else), for
// this build's edition. A task.
[[nodiscard]] webshell::Answer velto_rd_set_password(webshell::InvokeRequest& request);

}  // namespace remote
