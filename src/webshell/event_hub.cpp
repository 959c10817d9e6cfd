#include "webshell/event_hub.h"

#include <algorithm>

namespace webshell {
namespace {

bool event_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
         c == ':' || c == '_';
}

// The JSON text as a script literal: ASCII only, so no line separator or stray byte can end
// the script early, and invalid UTF-8 is replaced rather than thrown on.
std::string script_literal(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

platform::Result<EventTarget> EventTarget::from_json(const nlohmann::json& value) {
  if (value.is_string()) return EventTarget{Kind::label, value.get<std::string>()};
  if (!value.is_object()) return platform::unexpected(std::string("expected an event target"));
  auto kind = value.find("kind");
  if (kind == value.end() || !kind->is_string())
    return platform::unexpected(std::string("expected an event target"));
  const auto& name = kind->get_ref<const std::string&>();
  if (name == "Any") return EventTarget{};
  if (name == "App") return EventTarget{Kind::app, {}};
  if (name == "AnyLabel" || name == "Window" || name == "Webview" || name == "WebviewWindow") {
    auto label = value.find("label");
    if (label == value.end() || !label->is_string())
      return platform::unexpected(std::string("expected a label for the event target"));
    return EventTarget{Kind::label, label->get<std::string>()};
  }
  return platform::unexpected("unknown event target kind " + name);
}

bool valid_event_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), event_char);
}

std::uint64_t EventHub::listen(std::string event, const std::shared_ptr<Window>& window,
                               std::uint64_t handler, EventTarget target) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_id_++;
  listeners_.push_back(Listener{id, std::move(event), window ? window->label() : std::string(), window,
                                handler, std::move(target)});
  return id;
}

void EventHub::unlisten(std::string_view event, std::uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_,
                [&](const Listener& listener) { return listener.id == id && listener.event == event; });
}

void EventHub::emit(const AppHandle& app, std::string_view event, const nlohmann::ordered_json& payload) {
  deliver(app, event, payload, nullptr);
}

void EventHub::emit_to(const AppHandle& app, const EventTarget& target, std::string_view event,
                       const nlohmann::ordered_json& payload) {
  deliver(app, event, payload, &target);
}

std::size_t EventHub::size() const {
  std::lock_guard lock(mutex_);
  return listeners_.size();
}

void EventHub::deliver(const AppHandle& app, std::string_view event, const nlohmann::ordered_json& payload,
                       const EventTarget* to) {
  struct Delivery {
    std::shared_ptr<Window> window;
    std::string script;
  };
  std::vector<Delivery> deliveries;
  {
    std::lock_guard lock(mutex_);
    // A window that closed (or whose label now belongs to a new window) takes its listeners
    // with it.
    std::erase_if(listeners_, [&](const Listener& listener) {
      auto window = listener.window.lock();
      return !window || (app && app->get_window(listener.window_label) != window);
    });
    for (const auto& listener : listeners_) {
      if (listener.event != event) continue;
      if (to != nullptr) {
        if (to->kind == EventTarget::Kind::label && listener.window_label != to->label) continue;
        if (to->kind == EventTarget::Kind::app && listener.target.kind != EventTarget::Kind::app &&
            listener.target.kind != EventTarget::Kind::any)
          continue;
      }
      nlohmann::ordered_json message = {
          {"event", std::string(event)}, {"id", listener.id}, {"payload", payload}};
      deliveries.push_back({listener.window.lock(), "window.__VELTO_SHELL_IPC__.runCallback(" +
                                                        std::to_string(listener.handler) + ", " +
                                                        script_literal(message) + ")"});
    }
  }
  // Outside the lock: the window runs the script on the event loop and a callback there may
  // call back into the hub.
  for (auto& delivery : deliveries) (void)delivery.window->run_in_main_frame(delivery.script);
}

}  // namespace webshell
