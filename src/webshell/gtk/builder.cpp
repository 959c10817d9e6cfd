#include "webshell/builder.h"

#include <glib.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <utility>

#include "webshell/event_hub.h"
#include "webshell/gtk/gtk_app.h"
#include "webshell/router.h"

namespace webshell {

Builder& Builder::invoke_handler(InvokeHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

platform::Result<int> Builder::run(std::shared_ptr<const Context> context) {
  if (!context) return platform::unexpected(std::string("no application context"));
  // The local pages, the embedded assets and the permission check's "local" all hang on it.
  if (context->config.app_scheme.empty()) return platform::unexpected(std::string("no app scheme"));
  // The program name is the windows' class, which desktops group windows and taskbar entries by.
  if (!context->config.identifier.empty()) g_set_prgname(context->config.identifier.c_str());
  const std::string& name = context->config.product_name;
  // GLib takes the name once per process; a second run with the same name leaves it.
  if (!name.empty() && g_strcmp0(g_get_application_name(), name.c_str()) != 0)
    g_set_application_name(name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return platform::unexpected(std::string("cannot open the display"));

  auto router = std::make_shared<Router>(std::move(handler_));
  gtk::AppHooks hooks{
      .route =
          [router](const AppHandle& app, std::string command, Payload payload, Caller caller,
                   Responder responder) {
            router->route(app, std::move(command), std::move(payload), std::move(caller),
                          std::move(responder));
          },
      .emit = [router](const AppHandle& app, std::string_view event,
                       const nlohmann::ordered_json& payload) { router->events().emit(app, event, payload); },
  };
  auto app = std::make_shared<gtk::GtkApp>(std::move(context), std::move(hooks));

  std::optional<std::string> setup_error;
  const int code = app->run_loop([app, &setup_error, setup = std::move(setup_)] {
    if (!setup) return;
    Status status;
    try {
      status = setup(app);
    } catch (const std::exception& error) {
      status = platform::unexpected(std::string(error.what()));
    }
    if (!status) {
      setup_error = status.error();
      app->exit(1);
    }
  });
  app->close_all();
  if (setup_error) return platform::unexpected(*setup_error);
  return code;
}

}  // namespace webshell
