#pragma once

// The page-side halves of the IPC channel: the script of the isolated world that talks to the
// host, and the page-world entry points (window.__VELTO_SHELL__ and window.__VELTO_SHELL_IPC__).

#include <string_view>

namespace webshell::gtk {

// The isolated script world that alone can reach the host's message handler.
inline constexpr const char* kIpcWorld = "webshell-ipc";
// The name of the host's message handler in that world.
inline constexpr const char* kIpcHandler = "webshellIpc";

[[nodiscard]] std::string_view ipc_world_script();
[[nodiscard]] std::string_view page_api_script();

}  // namespace webshell::gtk
