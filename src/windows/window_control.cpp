/*
 * Turns a page's request into calls on the window that sent it. The command arm reads every
 * argument before it looks at the window, so a malformed width fails even an operation that
 * ignores sizes. The operation name then picks one branch, and the status that branch returns
 * becomes the answer: its error text on failure, null on success.
 */
#include "windows/window_control.h"

#include <algorithm>
#include <string>

#include "webshell/invoke_args.h"

namespace windows {
namespace {

constexpr double kDefaultWidth = 1280, kMinWidth = 320, kMaxWidth = 7680;
constexpr double kDefaultHeight = 800, kMinHeight = 240, kMaxHeight = 4320;

platform::Status resize_and_center(webshell::Window& window, webshell::LogicalSize size) {
  // Leaving fullscreen and maximized state first is what lets the size take effect; their
  // failures do not stop it.
  (void)window.set_fullscreen(webshell::Switch::off);
  (void)window.unmaximize();
  // Only a failed resize is reported. Centring comes after it because the centred position depends
  // on the new size, and its own failure is dropped.
  if (auto sized = window.set_inner_size(size); !sized) return sized;
  (void)window.center();
  return {};
}

platform::Status bring_to_front(webshell::Window& window) {
  (void)window.show();
  // Focus is tried even when showing failed, and its status alone is the result.
  return window.set_focus();
}

}  // namespace

webshell::LogicalSize window_ctl_size(std::optional<double> width, std::optional<double> height) {
  // Each side falls back and clamps separately: width 100 with no height gives 320 by 800.
  return {std::clamp(width.value_or(kDefaultWidth), kMinWidth, kMaxWidth),
          std::clamp(height.value_or(kDefaultHeight), kMinHeight, kMaxHeight)};
}

platform::Status control_window(webshell::Window& window, std::string_view op, std::optional<double> width,
                                std::optional<double> height) {
  if (op == "size") return resize_and_center(window, window_ctl_size(width, height));
  if (op == "close") return window.close();
  if (op == "front") return bring_to_front(window);
  if (op == "framed") return window.set_decorations(webshell::Switch::on);
  if (op == "frameless") return window.set_decorations(webshell::Switch::off);
  if (op == "maximize") return window.maximize();
  if (op == "fullscreen") return window.set_fullscreen(webshell::Switch::on);
  // Names match exactly, case included, so "Close" ends up here.
  return platform::unexpected(std::string("velto_window_ctl: unknown op"));
}

webshell::Answer velto_window_ctl(webshell::InvokeRequest& request) {
  auto op = webshell::args::string(request, "op");
  if (!op) return platform::unexpected(op.error());
  auto width = webshell::args::optional_number(request, "width");
  if (!width) return platform::unexpected(width.error());
  auto height = webshell::args::optional_number(request, "height");
  if (!height) return platform::unexpected(height.error());
  if (!request.window) return platform::unexpected(std::string("velto_window_ctl: no calling window"));
  if (auto done = control_window(*request.window, *op, *width, *height); !done)
    return platform::unexpected(done.error());
  return nullptr;
}

}  // namespace windows
