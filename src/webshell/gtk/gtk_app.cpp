#include "webshell/gtk/gtk_app.h"

#include <utility>

#include "webshell/gtk/app_scheme.h"
#include "webshell/gtk/main_thread.h"
#include "webshell/gtk/shell_window.h"

namespace webshell::gtk {
namespace {

// The window icon from the context's RGBA pixels; null when there is none or its size does
// not match its pixels.
GObjectPtr<GdkPixbuf> icon_pixbuf(const Icon& icon) {
  const std::size_t expected = static_cast<std::size_t>(icon.width) * icon.height * 4;
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != expected) return {};
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
  g_bytes_unref(bytes);
  return pixbuf;
}

// Keeps cookies in the data folder of the web context, so a page's sign-in outlives the run;
// the engine keeps them in memory only unless told.
void keep_cookies(WebKitWebContext* web_context) {
  WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(web_context);
  if (!data || webkit_website_data_manager_is_ephemeral(data)) return;
  // Without a folder of its own the manager uses the program's folder in the user's data folder.
  const gchar* folder = webkit_website_data_manager_get_base_data_directory(data);
  gchar* file = folder ? g_build_filename(folder, "cookies.sqlite", nullptr)
                       : g_build_filename(g_get_user_data_dir(), g_get_prgname(), "cookies.sqlite", nullptr);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data), file,
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_free(file);
}

}  // namespace

GtkApp::GtkApp(std::shared_ptr<const Context> context, AppHooks hooks)
    : context_(std::move(context)), hooks_(std::move(hooks)) {
  set_loop_thread(false);
  web_context_ = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
  register_app_scheme(web_context_.get(), context_);
  keep_cookies(web_context_.get());
  window_icon_ = icon_pixbuf(context_->window_icon);
}

GtkApp::~GtkApp() {
  if (!on_loop_thread()) {
    // The last holder let go on another thread: GTK objects may not be dropped there, and no
    // loop takes them any more.
    web_context_.release();
    window_icon_.release();
    // The last holder may be a task of the runtime itself, which cannot wait for its own pool.
    runtime_.release();
  }
}

Runtime& GtkApp::runtime() {
  std::call_once(runtime_once_, [this] { runtime_ = std::make_unique<Runtime>(); });
  return *runtime_;
}

std::shared_ptr<Window> GtkApp::get_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<Window>> GtkApp::windows() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Window>> all;
  all.reserve(windows_.size());
  for (const auto& [label, window] : windows_) all.push_back(window);
  return all;
}

Result<std::shared_ptr<Window>> GtkApp::build_window(WindowOptions options) {
  auto self = shared_from_this();
  return call_on_loop<Result<std::shared_ptr<Window>>>([self, options]() -> Result<std::shared_ptr<Window>> {
    {
      std::lock_guard lock(self->mutex_);
      if (self->windows_.contains(options.label)) {
        return platform::unexpected("a window with the label `" + options.label + "` already exists");
      }
    }
    auto window = ShellWindow::create(self, options);
    if (!window) return platform::unexpected(window.error());
    std::lock_guard lock(self->mutex_);
    self->windows_.emplace(options.label, *window);
    return std::shared_ptr<Window>(*window);
  });
}

void GtkApp::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  if (hooks_.emit) hooks_.emit(shared_from_this(), event, payload);
}

void GtkApp::exit(int code) {
  auto self = shared_from_this();
  if (on_loop_thread()) {
    quit_on_loop(code);
    return;
  }
  if (!post_to_loop([self, code] { self->quit_on_loop(code); })) {
    // No loop yet (or no more): the loop about to run ends at once.
    std::lock_guard lock(mutex_);
    if (!early_exit_) early_exit_ = code;
  }
}

void GtkApp::quit_on_loop(int code) {
  if (exit_code_) return;  // the first exit wins
  exit_code_ = code;
  if (loop_) g_main_loop_quit(loop_);
}

int GtkApp::run_loop(std::function<void()> started) {
  set_loop_thread(true);
  loop_ = g_main_loop_new(nullptr, FALSE);
  {
    std::lock_guard lock(mutex_);
    if (early_exit_ && !exit_code_) exit_code_ = std::exchange(early_exit_, std::nullopt);
  }
  if (!exit_code_) {
    if (started) post_to_loop(std::move(started));
    g_main_loop_run(loop_);
  }
  finish_loop_work();
  g_main_loop_unref(std::exchange(loop_, nullptr));
  return exit_code_.value_or(0);
}

void GtkApp::close_all() {
  std::map<std::string, std::shared_ptr<ShellWindow>> open;
  {
    std::lock_guard lock(mutex_);
    open = windows_;
  }
  for (auto& [label, window] : open) {
    if (GtkWidget* widget = GTK_WIDGET(window->gtk_window())) gtk_widget_destroy(widget);
  }
}

void GtkApp::route(std::string command, Payload payload, Caller caller, Responder responder) {
  if (!hooks_.route) {
    responder.reject("Command " + command + " not found");
    return;
  }
  hooks_.route(shared_from_this(), std::move(command), std::move(payload), std::move(caller),
               std::move(responder));
}

void GtkApp::window_closed(const std::string& label) {
  bool last = false;
  {
    std::lock_guard lock(mutex_);
    windows_.erase(label);
    last = windows_.empty();
  }
  // The loop ends with the last window, as a user closing it expects.
  if (last && loop_) quit_on_loop(0);
}

}  // namespace webshell::gtk
