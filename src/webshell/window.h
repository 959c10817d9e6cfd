#pragma once

// A window of the shell and its one webview. Every window here has exactly one webview whose
// label equals the window's. Operations may be called from any thread: the engine carries them
// out on the event-loop thread, in the order they were handed over, and the call waits for the
// result. Use through std::shared_ptr<Window>, which the App hands out.
//
//   if (auto shown = window->show(); !shown) return unexpected(shown.error());

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "platform/result.h"

namespace webshell {

using platform::Result;
using platform::Status;

struct LogicalSize {
  double width = 0;
  double height = 0;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct Rgba {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

enum class Switch : bool { off = false, on = true };

// What a window shows first: an address on the network, or a page of the embedded assets.
struct ExternalUrl {
  std::string href;
};
struct AppPage {
  std::string path;  // relative, e.g. "splash.html"
};
using WindowUrl = std::variant<ExternalUrl, AppPage>;

// Every builder option the shell uses. Unset optionals leave the engine's default.
struct WindowOptions {
  std::string label;
  WindowUrl url = AppPage{"index.html"};
  std::string title;
  std::optional<LogicalSize> inner_size;
  std::optional<LogicalSize> min_inner_size;
  bool resizable = true;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool center = false;
  std::optional<Rgba> background_color;  // the window's
  bool maximized = false;
  bool visible = true;
  bool focused = true;
  bool focusable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool closable = true;
  // Webview settings.
  std::optional<Rgba> webview_background_color;
  bool drag_drop_handler = true;
  bool webview_focus = true;
  // One script run in every document of the window, child frames included, before the
  // document's own scripts.
  std::string initialization_script;
};

// A snapshot of the state the framework's read-only window commands answer with.
struct WindowState {
  std::string title;
  bool visible = false;
  bool focused = false;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool decorated = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool enabled = true;
  bool always_on_top = false;
  double scale_factor = 1.0;
  PhysicalSize inner_size;
  PhysicalSize outer_size;
  PhysicalPosition inner_position;
  PhysicalPosition outer_position;
  std::string theme = "light";  // "light" or "dark"
};

// A failed main-frame navigation, as reported to the load-failure handler: a load the engine
// could not complete, or one whose answer has an HTTP status of 400 or more.
struct LoadFailure {
  std::string url;
  // The failure as the status numbers that pages and the offline page know: 14 cancelled,
  // 13 name not resolved, 12 connection refused, 7 timed out, 17 a 401 answer, 18 a 407 answer,
  // 0 unknown (also any other error answer), and so on.
  int web_error_status = 0;
};

class Window {
 public:
  virtual ~Window() = default;

  [[nodiscard]] virtual const std::string& label() const = 0;

  [[nodiscard]] virtual Status show() = 0;
  [[nodiscard]] virtual Status hide() = 0;
  [[nodiscard]] virtual Status close() = 0;
  [[nodiscard]] virtual Status set_focus() = 0;
  [[nodiscard]] virtual Status set_decorations(Switch decorations) = 0;
  [[nodiscard]] virtual Status maximize() = 0;
  [[nodiscard]] virtual Status unmaximize() = 0;
  [[nodiscard]] virtual Status toggle_maximize() = 0;
  [[nodiscard]] virtual Status set_fullscreen(Switch fullscreen) = 0;
  [[nodiscard]] virtual Status set_inner_size(LogicalSize size) = 0;
  [[nodiscard]] virtual Status center() = 0;
  [[nodiscard]] virtual Result<WindowState> state() = 0;

  // The webview's current document address.
  [[nodiscard]] virtual Result<std::string> url() = 0;
  [[nodiscard]] virtual Status navigate(const std::string& url) = 0;
  // Shows the HTML text as the current page (used for the offline page).
  [[nodiscard]] virtual Status load_html(const std::string& html, const std::string& base_url) = 0;
  // Clears cookies, storage and caches of the webview's data store.
  [[nodiscard]] virtual Status clear_browsing_data() = 0;
  [[nodiscard]] virtual Status toggle_devtools() = 0;
  // Runs script text in the page world of the main frame, without waiting for its value.
  [[nodiscard]] virtual Status run_in_main_frame(const std::string& script) = 0;

  // Called on the event-loop thread each time the window gains the keyboard focus.
  virtual void on_focus(std::function<void()> handler) = 0;
  // Called on the event-loop thread for every failed main-frame navigation, an error answer
  // once its page has loaded; the engine's own error page is never shown while a handler is
  // installed.
  virtual void on_load_failed(std::function<void(const LoadFailure&)> handler) = 0;
};

}  // namespace webshell
