#include "webshell/router.h"

#include <exception>
#include <utility>

#include "webshell/acl.h"
#include "webshell/event_hub.h"
#include "webshell/framework_commands.h"

namespace webshell {
namespace {

std::string not_found_text(std::string_view command) {
  std::string text = "Command ";
  text.append(command).append(" not found");
  return text;
}

}  // namespace

Router::Router(InvokeHandler handler) : handler_(std::move(handler)), events_(std::make_unique<EventHub>()) {}

Router::~Router() = default;

EventHub& Router::events() {
  return *events_;
}

void Router::route(const AppHandle& app, std::string command, Payload payload, Caller caller,
                   Responder responder) {
  InvokeRequest request{.command = std::move(command),
                        .payload = std::move(payload),
                        .window = std::move(caller.window),
                        .app = app,
                        .acl = {},
                        .responder = std::move(responder)};
  // Whatever a command throws becomes its one error reply; a responder already answered or
  // handed on ignores it.
  try {
    const AccessControl* acl = app ? app->context().acl.get() : nullptr;
    const std::string window_label = request.window ? request.window->label() : std::string();
    if (acl == nullptr) {
      request.responder.reject(not_allowed_text(request.command));
      return;
    }
    auto entries = acl->check(request.command, window_label, caller.webview_label,
                              classify_page(caller.frame_url, app->context().config.app_scheme));
    if (!entries) {
      request.responder.reject(entries.error());
      return;
    }
    request.acl = std::move(*entries);

    if (split_framework_command(request.command)) {
      auto answer = serve_framework_command(request, *events_);
      if (answer)
        request.responder.respond(std::move(*answer));
      else
        request.responder.reject(not_found_text(request.command));
      return;
    }
    if (!handler_ || !handler_(request)) request.responder.reject(not_found_text(request.command));
  } catch (const std::exception& error) {
    request.responder.reject(error.what());
  } catch (...) {
    request.responder.reject("command " + request.command + " failed");
  }
}

}  // namespace webshell
