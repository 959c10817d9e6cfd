#pragma once

// Further windows of the panel host: a game window of this program (velto_open_window), or a
// second instance of the program on another panel address (velto_open_app_window).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os_error.h"
#include "platform/result.h"
#include "webshell/invoke.h"
#include "webshell/window.h"

namespace windows {

// A game window's label: the first 48 ASCII letters, digits, "-" and "_" of the asked label,
// or "velto-game" when none is asked for or nothing is left.
[[nodiscard]] std::string game_window_label(const std::optional<std::string>& asked);

// What a game window is built with, besides the framework's defaults.
struct GameWindowRequest {
  std::string href;  // checked and serialised
  std::string label;
  std::optional<std::string> title;
  std::optional<double> width;
  std::optional<double> height;
};

// The builder options of a game window: visible and focused at its address, told the panel
// address, then given the desktop bridge script.
[[nodiscard]] webshell::WindowOptions game_window_options(const GameWindowRequest& request);

// The command arm: opens a game window, or brings the open window with that label to the front.
[[nodiscard]] webshell::Answer velto_open_window(webshell::InvokeRequest& request);

// Where the running program's executable is.
using ExecutableLookup = std::function<platform::Result<std::filesystem::path, platform::OsError>()>;

// Checks the address and starts the program found by `own_executable` with the serialised
// address as its one argument, without waiting for it.
[[nodiscard]] platform::Status open_app_window(std::string_view url, const ExecutableLookup& own_executable);

// The command arm: a second instance of this program on the address.
[[nodiscard]] webshell::Answer velto_open_app_window(webshell::InvokeRequest& request);

}  // namespace windows
