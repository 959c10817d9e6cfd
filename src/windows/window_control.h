#pragma once

// velto_window_ctl: a page changes its own window (size, close, front, frame, maximize,
// fullscreen).

#include <optional>
#include <string_view>

#include "platform/result.h"
#include "webshell/invoke.h"
#include "webshell/window.h"

namespace windows {

// The inner size "size" gives: width or 1280 clamped to 320..7680, height or 800 clamped to
// 240..4320, fractions kept.
[[nodiscard]] webshell::LogicalSize window_ctl_size(std::optional<double> width,
                                                    std::optional<double> height);

// Carries out one operation on the window; an unknown name fails with
// "velto_window_ctl: unknown op" and touches nothing.
[[nodiscard]] platform::Status control_window(webshell::Window& window, std::string_view op,
                                              std::optional<double> width, std::optional<double> height);

// The command arm: reads `op`, `width` and `height` and acts on the calling window.
[[nodiscard]] webshell::Answer velto_window_ctl(webshell::InvokeRequest& request);

}  // namespace windows
