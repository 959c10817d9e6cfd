#pragma once

// The application on GTK and WebKitGTK: owns the web context, the windows by label, managed
// state and the async runtime, and the event loop's exit code. Lives on the event-loop thread;
// its App operations may be called from any thread.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/app.h"
#include "webshell/gtk/gobject_ptr.h"
#include "webshell/invoke.h"
#include "webshell/router.h"

namespace webshell::gtk {

class ShellWindow;

// Where the engine hands page calls and events: the portable Router in the program, a test's
// own stand-in in the engine's tests.
struct AppHooks {
  std::function<void(const AppHandle& app, std::string command, Payload payload, Caller caller,
                     Responder responder)>
      route;
  std::function<void(const AppHandle& app, std::string_view event, const nlohmann::ordered_json& payload)>
      emit;
};

class GtkApp : public App, public std::enable_shared_from_this<GtkApp> {
 public:
  // Create on the event-loop thread after GTK is initialised.
  GtkApp(std::shared_ptr<const Context> context, AppHooks hooks);
  ~GtkApp() override;
  GtkApp(const GtkApp&) = delete;
  GtkApp& operator=(const GtkApp&) = delete;

  const Context& context() const override { return *context_; }
  StateRegistry& state() override { return state_; }
  Runtime& runtime() override;
  std::shared_ptr<Window> get_window(const std::string& label) override;
  std::vector<std::shared_ptr<Window>> windows() override;
  Result<std::shared_ptr<Window>> build_window(WindowOptions options) override;
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  void exit(int code) override;

  // Runs the event loop until exit() or the last window closes; gives the exit code. The
  // started job runs once on the loop after it has begun taking work.
  int run_loop(std::function<void()> started = {});
  // Destroys the windows still open; used when the loop has ended.
  void close_all();

  // For the windows.
  void route(std::string command, Payload payload, Caller caller, Responder responder);
  void window_closed(const std::string& label);
  [[nodiscard]] WebKitWebContext* web_context() const { return web_context_.get(); }
  [[nodiscard]] GdkPixbuf* window_icon() const { return window_icon_.get(); }
  [[nodiscard]] const std::shared_ptr<const Context>& shared_context() const { return context_; }

 private:
  void quit_on_loop(int code);

  std::shared_ptr<const Context> context_;
  AppHooks hooks_;
  StateRegistry state_;
  std::once_flag runtime_once_;
  std::unique_ptr<Runtime> runtime_;
  GObjectPtr<WebKitWebContext> web_context_;
  GObjectPtr<GdkPixbuf> window_icon_;
  // Event-loop thread only.
  GMainLoop* loop_ = nullptr;
  std::optional<int> exit_code_;

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<ShellWindow>> windows_;
  // An exit asked for while no loop took work.
  std::optional<int> early_exit_;
};

}  // namespace webshell::gtk
