#include "webshell/framework_commands.h"

#include <functional>
#include <map>

#include "webshell/invoke_args.h"

namespace webshell {
namespace {

using nlohmann::json;
using platform::unexpected;

// Page callbacks are numbered by the page API from 1 up, within 32 bits.
constexpr std::uint64_t kMaxCallbackId = 0xFFFFFFFFu;

Answer failed(const std::string& error) {
  return unexpected(error);
}

platform::Result<std::string> event_name(const InvokeRequest& request) {
  auto event = args::string(request, "event");
  if (!event) return event;
  if (!valid_event_name(*event))
    return unexpected("invalid args `event` for command `" + request.command +
                      "`: event names hold only letters, digits, \"-\", \"/\", \":\" and \"_\"");
  return event;
}

platform::Result<std::uint64_t> callback_id(const InvokeRequest& request, std::string_view key) {
  auto id = args::size(request, key);
  if (!id) return id;
  if (*id == 0 || *id > kMaxCallbackId)
    return unexpected("invalid args `" + std::string(key) + "` for command `" + request.command +
                      "`: expected a callback id");
  return id;
}

platform::Result<EventTarget> target_arg(const InvokeRequest& request, bool required) {
  auto value = args::optional_value(request, "target");
  if (!value) return unexpected(value.error());
  if (!*value) {
    if (!required) return EventTarget::any();
    return unexpected("invalid args `target` for command `" + request.command + "`: missing required key");
  }
  auto target = EventTarget::from_json(**value);
  if (!target)
    return unexpected("invalid args `target` for command `" + request.command + "`: " + target.error());
  return target;
}

// ---- event group ------------------------------------------------------------------------

Answer event_listen(InvokeRequest& request, EventHub& events, EventTarget::Kind default_kind) {
  auto event = event_name(request);
  if (!event) return failed(event.error());
  EventTarget target{default_kind, {}};
  if (default_kind == EventTarget::Kind::any) {
    auto read = target_arg(request, false);
    if (!read) return failed(read.error());
    target = std::move(*read);
  }
  auto handler = callback_id(request, "handler");
  if (!handler) return failed(handler.error());
  return json(events.listen(std::move(*event), request.window, *handler, std::move(target)));
}

Answer event_unlisten(InvokeRequest& request, EventHub& events, std::string_view id_key) {
  auto event = event_name(request);
  if (!event) return failed(event.error());
  auto id = args::size(request, id_key);
  if (!id) return failed(id.error());
  events.unlisten(*event, *id);
  return json(nullptr);
}

Answer event_emit(InvokeRequest& request, EventHub& events) {
  auto event = event_name(request);
  if (!event) return failed(event.error());
  auto payload = args::optional_value(request, "payload");
  if (!payload) return failed(payload.error());
  events.emit(request.app, *event, payload->value_or(json(nullptr)));
  return json(nullptr);
}

Answer event_emit_to(InvokeRequest& request, EventHub& events) {
  auto target = target_arg(request, true);
  if (!target) return failed(target.error());
  auto event = event_name(request);
  if (!event) return failed(event.error());
  auto payload = args::optional_value(request, "payload");
  if (!payload) return failed(payload.error());
  events.emit_to(request.app, *target, *event, payload->value_or(json(nullptr)));
  return json(nullptr);
}

// ---- window and webview reads -----------------------------------------------------------

// The window the read is about: the one named by `label`, else the calling window.
platform::Result<std::shared_ptr<Window>> target_window(const InvokeRequest& request) {
  auto label = args::optional_string(request, "label");
  if (!label) return unexpected(label.error());
  if (!*label) {
    if (!request.window) return unexpected(std::string("window not found"));
    return request.window;
  }
  auto window = request.app ? request.app->get_window(**label) : nullptr;
  if (!window) return unexpected(std::string("window not found"));
  return window;
}

using StateRead = std::function<json(const WindowState&)>;

Answer read_state(InvokeRequest& request, const StateRead& read) {
  auto window = target_window(request);
  if (!window) return failed(window.error());
  auto state = (*window)->state();
  if (!state) return failed(state.error());
  return read(*state);
}

json size_json(const PhysicalSize& size) {
  return {{"width", size.width}, {"height", size.height}};
}
json position_json(const PhysicalPosition& position) {
  return {{"x", position.x}, {"y", position.y}};
}

const std::map<std::string_view, StateRead>& window_reads() {
  static const std::map<std::string_view, StateRead> reads = {
      {"is_maximized", [](const WindowState& s) { return json(s.maximized); }},
      {"is_minimized", [](const WindowState& s) { return json(s.minimized); }},
      {"is_fullscreen", [](const WindowState& s) { return json(s.fullscreen); }},
      {"is_focused", [](const WindowState& s) { return json(s.focused); }},
      {"is_visible", [](const WindowState& s) { return json(s.visible); }},
      {"is_decorated", [](const WindowState& s) { return json(s.decorated); }},
      {"is_resizable", [](const WindowState& s) { return json(s.resizable); }},
      {"is_maximizable", [](const WindowState& s) { return json(s.maximizable); }},
      {"is_minimizable", [](const WindowState& s) { return json(s.minimizable); }},
      {"is_closable", [](const WindowState& s) { return json(s.closable); }},
      {"is_enabled", [](const WindowState& s) { return json(s.enabled); }},
      {"is_always_on_top", [](const WindowState& s) { return json(s.always_on_top); }},
      {"inner_size", [](const WindowState& s) { return size_json(s.inner_size); }},
      {"outer_size", [](const WindowState& s) { return size_json(s.outer_size); }},
      {"inner_position", [](const WindowState& s) { return position_json(s.inner_position); }},
      {"outer_position", [](const WindowState& s) { return position_json(s.outer_position); }},
      {"scale_factor", [](const WindowState& s) { return json(s.scale_factor); }},
      {"title", [](const WindowState& s) { return json(s.title); }},
      {"theme", [](const WindowState& s) { return json(s.theme); }},
  };
  return reads;
}

std::optional<Answer> window_command(InvokeRequest& request, std::string_view command) {
  if (auto read = window_reads().find(command); read != window_reads().end())
    return read_state(request, read->second);
  if (command == "get_all_windows") {
    json labels = json::array();
    for (const auto& window : request.app->windows()) labels.push_back(window->label());
    return Answer(std::move(labels));
  }
  if (command == "internal_toggle_maximize") {
    auto window = target_window(request);
    if (!window) return failed(window.error());
    auto state = (*window)->state();
    if (!state) return failed(state.error());
    // A window the user may not resize or maximize keeps its size.
    if (state->resizable && state->maximizable) {
      if (auto toggled = (*window)->toggle_maximize(); !toggled) return failed(toggled.error());
    }
    return Answer(json(nullptr));
  }
  return std::nullopt;
}

std::optional<Answer> webview_command(InvokeRequest& request, std::string_view command) {
  if (command == "get_all_webviews") {
    json webviews = json::array();
    for (const auto& window : request.app->windows())
      webviews.push_back({{"label", window->label()}, {"windowLabel", window->label()}});
    return Answer(std::move(webviews));
  }
  if (command == "webview_size")
    return read_state(request, [](const WindowState& s) { return size_json(s.inner_size); });
  // The one webview fills its window, so it sits at the window's origin.
  if (command == "webview_position")
    return read_state(request, [](const WindowState&) { return position_json({}); });
  if (command == "internal_toggle_devtools") {
    auto window = target_window(request);
    if (!window) return failed(window.error());
    if (auto toggled = (*window)->toggle_devtools(); !toggled) return failed(toggled.error());
    return Answer(json(nullptr));
  }
  return std::nullopt;
}

std::optional<Answer> app_command(InvokeRequest& request, EventHub& events, std::string_view command) {
  const AppConfig& config = request.app->context().config;
  if (command == "name") return Answer(json(config.product_name));
  if (command == "version") return Answer(json(config.version));
  if (command == "identifier") return Answer(json(config.identifier));
  // The program is not run from a package format the framework knows.
  if (command == "bundle_type") return Answer(json(nullptr));
  if (command == "framework_version") return Answer(json(std::string(kFrameworkVersion)));
  if (command == "supports_multiple_windows") return Answer(json(true));
  if (command == "register_listener") return event_listen(request, events, EventTarget::Kind::app);
  if (command == "remove_listener") return event_unlisten(request, events, "id");
  return std::nullopt;
}

std::optional<Answer> event_command(InvokeRequest& request, EventHub& events, std::string_view command) {
  if (command == "listen") return event_listen(request, events, EventTarget::Kind::any);
  if (command == "unlisten") return event_unlisten(request, events, "eventId");
  if (command == "emit") return event_emit(request, events);
  if (command == "emit_to") return event_emit_to(request, events);
  return std::nullopt;
}

}  // namespace

std::optional<FrameworkCommandName> split_framework_command(std::string_view name) {
  constexpr std::string_view kPrefix = "plugin:";
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  const auto bar = name.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  return FrameworkCommandName{name.substr(0, bar), name.substr(bar + 1)};
}

std::optional<Answer> serve_framework_command(InvokeRequest& request, EventHub& events) {
  auto name = split_framework_command(request.command);
  if (!name || !request.app) return std::nullopt;
  if (name->group == "event") return event_command(request, events, name->command);
  if (name->group == "app") return app_command(request, events, name->command);
  if (name->group == "window") return window_command(request, name->command);
  if (name->group == "webview") return webview_command(request, name->command);
  return std::nullopt;
}

}  // namespace webshell
