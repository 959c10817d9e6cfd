#pragma once

// The listeners of the event group: pages listen to an event by name and get each emitted
// event through their callback in the main frame of their window.
//
//   auto id = hub.listen("velto://update-progress", window, handler_id, EventTarget::any());
//   hub.emit(app, "velto://update-progress", {{"received", 10}});  // runs the page callback

#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "webshell/app.h"

namespace webshell {

// Which windows an event is meant for: every one, the application's own listeners, or the
// windows with one label.
struct EventTarget {
  enum class Kind { any, app, label };
  Kind kind = Kind::any;
  std::string label;

  [[nodiscard]] static EventTarget any() { return {}; }
  // Reads a target as the page sends it: a label string, or {kind, label}.
  [[nodiscard]] static platform::Result<EventTarget> from_json(const nlohmann::json& value);
};

// Whether the name may be used as an event name (letters, digits, "-", "/", ":", "_").
[[nodiscard]] bool valid_event_name(std::string_view name);

class EventHub {
 public:
  // Registers the page callback `handler` of the window for the event; gives the listener's id.
  std::uint64_t listen(std::string event, const std::shared_ptr<Window>& window, std::uint64_t handler,
                       EventTarget target);
  // Removes the listener; unknown ids are ignored.
  void unlisten(std::string_view event, std::uint64_t id);

  // Delivers the event to every listener of it.
  void emit(const AppHandle& app, std::string_view event, const nlohmann::ordered_json& payload);
  // Delivers the event to the listeners in the windows the target names.
  void emit_to(const AppHandle& app, const EventTarget& target, std::string_view event,
               const nlohmann::ordered_json& payload);

  // How many listeners are registered (windows that are gone are dropped at the next delivery).
  [[nodiscard]] std::size_t size() const;

 private:
  struct Listener {
    std::uint64_t id = 0;
    std::string event;
    std::string window_label;
    std::weak_ptr<Window> window;
    std::uint64_t handler = 0;
    EventTarget target;
  };

  void deliver(const AppHandle& app, std::string_view event, const nlohmann::ordered_json& payload,
               const EventTarget* to);

  mutable std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::vector<Listener> listeners_;
};

}  // namespace webshell
