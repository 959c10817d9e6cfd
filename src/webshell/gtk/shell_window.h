#pragma once

// One window of the engine: a GtkWindow holding one WebKitWebView, whose label is the window's.
// Created on the event-loop thread; its operations may be called from any thread and are
// carried out there.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "webshell/gtk/gobject_ptr.h"
#include "webshell/window.h"

namespace webshell::gtk {

class GtkApp;

class ShellWindow : public Window, public std::enable_shared_from_this<ShellWindow> {
 public:
  // Builds and (when asked) shows the window and starts loading its page. Event-loop thread.
  [[nodiscard]] static Result<std::shared_ptr<ShellWindow>> create(const std::shared_ptr<GtkApp>& app,
                                                                   WindowOptions options);
  ~ShellWindow() override;
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  const std::string& label() const override { return options_.label; }
  Status show() override;
  Status hide() override;
  Status close() override;
  Status set_focus() override;
  Status set_decorations(Switch decorations) override;
  Status maximize() override;
  Status unmaximize() override;
  Status toggle_maximize() override;
  Status set_fullscreen(Switch fullscreen) override;
  Status set_inner_size(LogicalSize size) override;
  Status center() override;
  Result<WindowState> state() override;
  Result<std::string> url() override;
  Status navigate(const std::string& url) override;
  Status load_html(const std::string& html, const std::string& base_url) override;
  Status clear_browsing_data() override;
  Status toggle_devtools() override;
  Status run_in_main_frame(const std::string& script) override;
  void on_focus(std::function<void()> handler) override;
  void on_load_failed(std::function<void(const LoadFailure&)> handler) override;

  // The engine's own widgets, for the engine's tests; event-loop thread only.
  [[nodiscard]] ::GtkWindow* gtk_window() const { return GTK_WINDOW(window_.get()); }
  [[nodiscard]] WebKitWebView* web_view() const { return view_.get(); }
  [[nodiscard]] const WindowOptions& options() const { return options_; }

  // Signal bodies (event-loop thread); public for the signal trampolines only.
  void handle_script_message(JSCValue* value, WebKitScriptMessageReply* reply);
  [[nodiscard]] bool handle_load_failed(const char* uri, int status);
  void handle_load_changed(WebKitLoadEvent event);
  void handle_focus_in();
  void handle_destroyed();
  void handle_realized();
  [[nodiscard]] bool handle_navigation(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  [[nodiscard]] bool handle_drop(GtkSelectionData* data);
  void handle_devtools_closed() { devtools_open_ = false; }

 private:
  ShellWindow(std::weak_ptr<GtkApp> app, WindowOptions options);
  Status build(GtkApp& app);
  void connect_signals();
  void apply_size_limits();
  // Hands the failure to the load-failure handler; false when none is installed.
  bool report_load_failure(const LoadFailure& failure);
  // Runs the operation on the event-loop thread while the window is open.
  template <class R>
  R on_loop(std::function<R(ShellWindow&)> operation);
  [[nodiscard]] std::string closed_error() const;

  std::weak_ptr<GtkApp> app_;
  WindowOptions options_;
  GObjectPtr<GtkWidget> window_;
  GObjectPtr<WebKitWebView> view_;
  GObjectPtr<WebKitUserContentManager> content_;
  // Event-loop thread only.
  bool closed_ = false;
  bool devtools_open_ = false;
  // The size last asked for: GTK reports the new size only once the server has configured the
  // window, so centring right after a resize would otherwise use the old one.
  std::optional<std::pair<int, int>> requested_size_;
  // The current load's main-frame answer when its HTTP status fails the navigation, until the
  // load finishes.
  std::optional<LoadFailure> failed_answer_;

  std::mutex handlers_mutex_;
  std::function<void()> focus_handler_;
  std::function<void(const LoadFailure&)> load_failed_handler_;
};

}  // namespace webshell::gtk
