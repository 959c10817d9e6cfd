#pragma once

// The application handle: windows by label, managed state, the async runtime, events to the
// pages, and the exit of the event loop. Shared (std::shared_ptr<App>) and usable from any
// thread; window building is carried out on the event-loop thread.
//
//   auto window = app->build_window({.label = "velto-game", .url = ExternalUrl{href}});
//   if (!window) return unexpected(window.error());

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "webshell/context.h"
#include "webshell/runtime.h"
#include "webshell/state.h"
#include "webshell/window.h"

namespace webshell {

class App {
 public:
  virtual ~App() = default;

  [[nodiscard]] virtual const Context& context() const = 0;
  [[nodiscard]] virtual StateRegistry& state() = 0;
  [[nodiscard]] virtual Runtime& runtime() = 0;

  // The open window with this label, or null.
  [[nodiscard]] virtual std::shared_ptr<Window> get_window(const std::string& label) = 0;
  [[nodiscard]] virtual std::vector<std::shared_ptr<Window>> windows() = 0;
  // Builds a window; a label already in use is refused.
  [[nodiscard]] virtual Result<std::shared_ptr<Window>> build_window(WindowOptions options) = 0;

  // Delivers the event to every page listening to it; the payload's members keep their order.
  virtual void emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;

  // Ends the event loop with the code; the process then ends with it.
  virtual void exit(int code) = 0;
};

using AppHandle = std::shared_ptr<App>;

// The set-up step, run once on the event-loop thread after the loop has started; an error
// fails the start.
using SetupHook = std::function<Status(AppHandle app)>;

}  // namespace webshell
