#pragma once

// The road of one host command call, independent of the engine: the permission check, then
// the framework's own command groups ("plugin:{group}|{command}") or the invoke handler, then
// the answer. The engine hands every call here on the event-loop thread.

#include <memory>
#include <string>

#include "webshell/app.h"
#include "webshell/invoke.h"

namespace webshell {

struct Caller {
  std::shared_ptr<Window> window;
  std::string webview_label;
  // The address of the frame that made the call, as the engine reports it.
  std::string frame_url;
};

class EventHub;

// Owned by the engine's application object; keeps the listeners of the event group, so the
// engine's App::emit delivers through events().
class Router {
 public:
  explicit Router(InvokeHandler handler);
  ~Router();

  // Checks and dispatches the call; the responder is answered exactly once.
  void route(const AppHandle& app, std::string command, Payload payload, Caller caller, Responder responder);

  [[nodiscard]] EventHub& events();

 private:
  InvokeHandler handler_;
  std::unique_ptr<EventHub> events_;
};

}  // namespace webshell
