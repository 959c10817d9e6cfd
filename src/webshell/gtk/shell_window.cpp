/*
 * Runs one top-level GTK window around a single WebKitGTK view and carries work between the page,
 * the application and callers on other threads. A page call arrives as a script message, is read
 * into a command and a payload, and is routed to the application with a responder that brings the
 * answer back to the event-loop thread. Calls from the host go the other way, through on_loop,
 * which runs them on that thread and refuses them once the window is destroyed. GTK and WebKit
 * signals enter through small free functions that lock a weak handle and forward to the handle_
 * methods. The two stored handlers sit behind a mutex, because they are set without passing
 * through the loop.
 */
#include "webshell/gtk/shell_window.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <tuple>
#include <utility>

#include "webshell/gtk/compat.h"
#include "webshell/gtk/gtk_app.h"
#include "webshell/gtk/load_error.h"
#include "webshell/gtk/main_thread.h"
#include "webshell/gtk/page_scripts.h"
#include "webshell/ipc_call.h"
#include "webshell/router.h"

namespace webshell::gtk {
namespace {

using platform::unexpected;

// Signals reach the window through a weak handle, so a signal that fires after the last
// owner has let go finds nothing rather than a dangling pointer.
using WeakWindow = std::weak_ptr<ShellWindow>;

// GLib calls this when a connection's closure is finalised, so each handle made by connect is
// freed with its connection.
void delete_weak(gpointer data, GClosure* /*closure*/) {
  delete static_cast<WeakWindow*>(data);
}

// Returns null once the window is gone. Otherwise the strong pointer keeps the window alive for
// the whole handler, even if the handler makes the last other owner let go.
std::shared_ptr<ShellWindow> lock(gpointer data) {
  return static_cast<WeakWindow*>(data)->lock();
}

// The callback must have the signal's exact C signature with the gpointer last: G_CALLBACK casts
// the type away, so the compiler cannot report a mismatch.
template <class Callback>
void connect(gpointer instance, const char* signal, Callback callback,
             const std::shared_ptr<ShellWindow>& window) {
  // Without flags the data stays the last argument, where the trampolines read it; a swapped
  // connection would pass it first.
  g_signal_connect_data(instance, signal, G_CALLBACK(callback), new WeakWindow(window), delete_weak,
                        static_cast<GConnectFlags>(0));
}

// Maps channels of 0 to 255 onto GDK's 0.0 to 1.0, so 51 becomes 0.2. The divisor is a double
// because integer division would turn every value below 255 into 0.
GdkRGBA to_gdk(Rgba colour) {
  return GdkRGBA{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0};
}

// Paints the window's own background; the provider is on the window's style context only,
// so child widgets keep theirs.
void set_window_background(GtkWidget* window, Rgba colour) {
  // The alpha is written with g_ascii_formatd: GTK sets the user's locale, whose decimal
  // separator may not be a point.
  char alpha[G_ASCII_DTOSTR_BUF_SIZE];
  // An alpha of 128 is written as 0.5020 in every locale; a comma here would read as one more rgba
  // argument.
  g_ascii_formatd(alpha, sizeof alpha, "%.4f", colour.alpha / 255.0);
  char css[128];
  // With three-digit channels and a four-decimal alpha the text is 57 characters, well within the
  // buffer.
  std::snprintf(css, sizeof css, "window { background-color: rgba(%u, %u, %u, %s); }",
                static_cast<unsigned>(colour.red), static_cast<unsigned>(colour.green),
                static_cast<unsigned>(colour.blue), alpha);
  auto provider = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
  // The style context takes its own reference, so the provider outlives the local pointer.
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Adds a script that runs at document start in every frame. A null world selects the page's own
// world; a name selects an isolated one, whose globals the page cannot see.
void add_script(WebKitUserContentManager* content, std::string_view source, const char* world) {
  // Copied because WebKit wants a NUL-terminated string and a string_view does not promise one.
  const std::string text(source);
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr,
                                               nullptr)
            : webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  // The content manager holds its own reference by now.
  webkit_user_script_unref(script);
}

// An external address is used as it stands. Anything else must hold an AppPage, since std::get
// throws on another alternative.
std::string page_address(const AppConfig& config, const WindowUrl& url) {
  if (const auto* external = std::get_if<ExternalUrl>(&url)) return external->href;
  return app_page_address(config, std::get<AppPage>(url).path);
}

// The reply of one page call, kept until the answer comes. Released only on the event-loop
// thread; an answer that comes after the loop has ended leaves it to the process's end.
struct PendingReply {
  // A counted reference of our own, taken in the constructor and dropped by the destructor on the
  // loop thread.
  WebKitScriptMessageReply* reply = nullptr;
  GObjectPtr<JSCContext> context;

  // The signal only lends the reply, so a reference is taken to let the answer come after the
  // signal handler has returned.
  PendingReply(WebKitScriptMessageReply* kept, JSCContext* script_context)
      : reply(webkit_script_message_reply_ref(kept)),
        context(GObjectPtr<JSCContext>::retain(script_context)) {}
  // A copy would unref the same reply twice.
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    if (!on_loop_thread()) {
      // Empties the holder without an unref; otherwise the member's own destructor would drop the
      // context on this thread right after the body.
      context.release();
      return;
    }
    webkit_script_message_reply_unref(reply);
  }

  // An error goes back as an error message. A result goes back as JSON text in a JavaScript
  // string, not as an object, so the receiving script has to parse it.
  void answer(const Answer& answer) {
    if (!answer) {
      webkit_script_message_reply_return_error_message(reply, answer.error().c_str());
      return;
    }
    // Text that is not valid UTF-8 is replaced rather than failing the whole answer.
    const std::string json = answer->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // Passing a C string cuts nothing off, because the JSON text writes a NUL character as an
    // escape.
    JSCValue* value = jsc_value_new_string(context.get(), json.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
};

// Wraps the reply for whoever answers, on whatever thread. It serves one answer: the first call
// moves the pending reply out, leaving nothing for a second.
Responder responder_for(std::shared_ptr<PendingReply> pending) {
  return Responder([pending = std::move(pending)](Answer answer) mutable {
    auto held = std::move(pending);
    if (on_loop_thread()) {
      held->answer(answer);
      return;
    }
    // If the closure is dropped without running, away from the loop, PendingReply's destructor
    // takes its off-thread branch and touches no engine object.
    post_to_loop([held = std::move(held), answer = std::move(answer)]() mutable {
      held->answer(answer);
      // Lets go here, on the loop thread, rather than whenever and wherever the closure itself is
      // destroyed.
      held.reset();
    });
  });
}

// The text of one item of the page's message, as the engine hands it over (empty when the item
// is not a string); kept in the engine's buffer, whose length comes with it, so a chunk's
// megabytes are neither copied nor measured again.
struct ItemText {
  // Null means the item was absent or not a string. An empty string still has bytes, of length 0,
  // and handle_script_message relies on that difference for the third item.
  std::unique_ptr<GBytes, decltype(&g_bytes_unref)> bytes{nullptr, g_bytes_unref};

  // The view points into the engine's buffer and is valid only while this ItemText lives.
  [[nodiscard]] std::string_view view() const {
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return {data, size};
  }
};

// An index past the end yields undefined, which is not a string, so a missing item comes back
// without bytes instead of as an error.
ItemText text_at(JSCValue* array, unsigned index) {
  ItemText item;
  if (JSCValue* value = jsc_value_object_get_property_at_index(array, index)) {
    // The bytes come with a reference of their own, so the JavaScript value can be released right
    // after.
    if (jsc_value_is_string(value)) item.bytes.reset(jsc_value_to_string_as_bytes(value));
    g_object_unref(value);
  }
  return item;
}

// Reads one call as the page's script sends it; a raw body arrives as base64 and is decoded
// here.
Result<std::pair<std::string, Payload>> read_call(std::string_view text,
                                                  std::optional<std::string_view> apart) {
  auto call = read_ipc_call(text, apart);
  if (!call) return unexpected(call.error());
  if (call->raw_base64) {
    gsize length = 0;
    // The decoder sets the length, which is needed because raw bytes may contain zeros: "AQI="
    // gives the two bytes 1 and 2. The buffer is GLib's and must go back through g_free, after the
    // copy into RawBytes.
    guchar* decoded = g_base64_decode(call->raw_base64->c_str(), &length);
    RawBytes bytes(decoded, decoded + length);
    g_free(decoded);
    return std::pair<std::string, Payload>{std::move(call->command), Payload{std::move(bytes)}};
  }
  return std::pair<std::string, Payload>{std::move(call->command), Payload{std::move(call->args)}};
}

// Signal trampolines.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  // TRUE tells WebKit that the reply is taken care of, even when the answer comes later:
  // handle_script_message keeps its own reference to it.
  if (auto window = lock(data)) {
    window->handle_script_message(value, reply);
    return TRUE;
  }
  // Answered even without a window, so the page's call fails instead of staying pending.
  webkit_script_message_reply_return_error_message(reply, "the window is gone");
  return TRUE;
}

// TRUE suppresses WebKit's own error page. With the window gone or no handler set the result is
// FALSE and that page appears.
gboolean on_view_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  auto window = lock(data);
  return window && window->handle_load_failed(uri, web_error_status(error)) ? TRUE : FALSE;
}

// Certificate errors get their status from another overload of web_error_status and then share the
// path of ordinary failures. After FALSE, WebKit goes on to emit load-failed.
gboolean on_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags errors,
                       gpointer data) {
  auto window = lock(data);
  return window && window->handle_load_failed(uri, web_error_status(errors)) ? TRUE : FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (auto window = lock(data)) window->handle_load_changed(event);
}

// Returns FALSE so that GTK's own focus handling still runs.
gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer data) {
  if (auto window = lock(data)) window->handle_focus_in();
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  // The locked pointer keeps the window object alive through handle_destroyed, even if the
  // application drops its own pointer in there.
  if (auto window = lock(data)) window->handle_destroyed();
}

void on_realize(GtkWidget*, gpointer data) {
  if (auto window = lock(data)) window->handle_realized();
}

// TRUE says the decision has been settled; FALSE leaves it to WebKit's default policy.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto window = lock(data);
  return window && window->handle_navigation(decision, type) ? TRUE : FALSE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* drag, gint, gint, GtkSelectionData* selection,
                           guint, guint time, gpointer data) {
  auto window = lock(data);
  if (window && window->handle_drop(selection)) {
    // Ends the drag for its source as not successful, with nothing to delete on its side.
    gtk_drag_finish(drag, FALSE, FALSE, time);
    // Keeps the drop from the handlers that would run after this one in the same emission.
    g_signal_stop_emission_by_name(widget, "drag-data-received");
  }
}

// Also covers an inspector the user closes from its own window, which toggle_devtools would not
// hear of.
void on_inspector_closed(WebKitWebInspector*, gpointer data) {
  if (auto window = lock(data)) window->handle_devtools_closed();
}

// Whether the desktop theme is a dark one: the explicit preference, or a dark variant's name.
bool prefers_dark_theme(GtkWidget* widget) {
  GtkSettings* settings = gtk_widget_get_settings(widget);
  gboolean prefer_dark = FALSE;
  gchar* theme = nullptr;
  // g_object_get returns the theme name as a fresh copy, which is why it is freed below.
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme,
               nullptr);
  // "Adwaita-dark" and "Adwaita:dark" count as dark, "Adwaita" does not; the match is
  // case-sensitive.
  const bool dark_name = theme && (g_str_has_suffix(theme, "-dark") || g_str_has_suffix(theme, ":dark"));
  g_free(theme);
  return prefer_dark || dark_name;
}

bool is_file_address(const char* uri) {
  return uri && g_ascii_strncasecmp(uri, "file:", 5) == 0;
}

}  // namespace

// Only stores its arguments. The widgets are made in build, which needs shared_from_this and so
// cannot run before a shared_ptr owns the object.
ShellWindow::ShellWindow(std::weak_ptr<GtkApp> app, WindowOptions options)
    : app_(std::move(app)), options_(std::move(options)) {}

ShellWindow::~ShellWindow() {
  if (on_loop_thread()) return;  // the holders unref on the way out
  // Widgets must not be dropped off the event-loop thread: hand them over, or leave them to
  // the process's end once no loop runs.
  struct Widgets {
    GObjectPtr<GtkWidget> window;
    GObjectPtr<WebKitWebView> view;
    GObjectPtr<WebKitUserContentManager> content;
  };
  // Moving the pointers out leaves the members empty, so their destructors, which run after this
  // body, unref nothing on the wrong thread.
  auto widgets =
      std::make_shared<Widgets>(Widgets{std::move(window_), std::move(view_), std::move(content_)});
  if (!post_to_loop([widgets] { widgets->window.reset(); })) {
    // Here post_to_loop refused the work, so each pointer is given up without an unref.
    widgets->window.release();
    widgets->view.release();
    widgets->content.release();
  }
}

// Builds in two steps because build calls shared_from_this, which throws while no shared_ptr owns
// the object. If build fails, the half-built window goes with the local pointer. The app pointer
// must not be null, as it is dereferenced.
Result<std::shared_ptr<ShellWindow>> ShellWindow::create(const std::shared_ptr<GtkApp>& app,
                                                         WindowOptions options) {
  std::shared_ptr<ShellWindow> window(new ShellWindow(app, std::move(options)));
  if (auto built = window->build(*app); !built) return unexpected(built.error());
  return window;
}

// Has to run on the event-loop thread. Scripts, message handler and signals are all set up before
// the load near the end, so the first page already finds them.
Status ShellWindow::build(GtkApp& app) {
  content_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // The isolated world first, so its listener is in place before any page script runs.
  add_script(content_.get(), ipc_world_script(), kIpcWorld);
  // Scripts with the same injection time run in the order they were added, so the initialization
  // script that follows can already use the page API.
  add_script(content_.get(), page_api_script(), nullptr);
  if (!options_.initialization_script.empty())
    add_script(content_.get(), options_.initialization_script, nullptr);

  auto self = shared_from_this();
  // Connected before the handler is registered, so no message can arrive without a listener. The
  // part after the double colon limits the signal to messages for this one handler name.
  connect(content_.get(), (std::string("script-message-with-reply-received::") + kIpcHandler).c_str(),
          on_script_message, self);
  // Registration fails when the name is already taken in that world.
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), kIpcHandler,
                                                                              kIpcWorld)) {
    return unexpected(std::string("the IPC channel could not be registered"));
  }

  // The view starts floating; our reference sinks it and the window adds its own.
  view_ = GObjectPtr<WebKitWebView>::adopt(
      WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context(),
                                                     "user-content-manager", content_.get(), nullptr))));

  // GTK owns the first reference to a top-level window, so ours is added rather than adopted. It
  // keeps the pointer valid even after gtk_widget_destroy.
  window_ = GObjectPtr<GtkWidget>::retain(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWindow* window = gtk_window();
  gtk_window_set_title(window, options_.title.c_str());
  if (GdkPixbuf* icon = app.window_icon()) gtk_window_set_icon(window, icon);
  // Sizes are rounded to whole units, halves away from zero: 800.5 becomes 801.
  if (options_.inner_size) {
    gtk_window_set_default_size(window, static_cast<gint>(std::lround(options_.inner_size->width)),
                                static_cast<gint>(std::lround(options_.inner_size->height)));
  }
  gtk_window_set_resizable(window, options_.resizable);
  apply_size_limits();
  gtk_window_set_decorated(window, options_.decorations);
  gtk_window_set_keep_above(window, options_.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, options_.skip_taskbar);
  // The one option drives both hints, so a window kept off the taskbar is kept out of the pager
  // too.
  gtk_window_set_skip_pager_hint(window, options_.skip_taskbar);
  if (options_.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (options_.background_color) set_window_background(window_.get(), *options_.background_color);
  if (options_.webview_background_color) {
    GdkRGBA colour = to_gdk(*options_.webview_background_color);
    webkit_web_view_set_background_color(view_.get(), &colour);
  }
  // The window is not mapped yet; GTK remembers the request and applies it when it is.
  if (options_.maximized) gtk_window_maximize(window);
  gtk_window_set_focus_on_map(window, options_.focused);
  gtk_window_set_accept_focus(window, options_.focusable);
  gtk_window_set_deletable(window, options_.closable);

  gtk_container_add(GTK_CONTAINER(window_.get()), GTK_WIDGET(view_.get()));
  // The view is shown by itself because showing a window does not show its children. A window
  // created hidden then needs only show().
  gtk_widget_show(GTK_WIDGET(view_.get()));
  // Must come before the load, or an early failure would go unheard, and before the window is
  // shown, because that is when realize fires.
  connect_signals();
  if (options_.webview_focus) gtk_widget_grab_focus(GTK_WIDGET(view_.get()));

  webkit_web_view_load_uri(view_.get(), page_address(app.context().config, options_.url).c_str());
  // The page is already loading at this point, so a hidden window loads it as well.
  if (options_.visible) gtk_widget_show(window_.get());
  return {};
}

void ShellWindow::apply_size_limits() {
  GtkWindow* window = gtk_window();
  // A window that cannot be resized takes its size from the request, not the default size.
  if (!options_.resizable && options_.inner_size) {
    // The request is put on the view, not on the window, so it measures the content area.
    gtk_widget_set_size_request(GTK_WIDGET(view_.get()),
                                static_cast<gint>(std::lround(options_.inner_size->width)),
                                static_cast<gint>(std::lround(options_.inner_size->height)));
  }
  if (options_.min_inner_size) {
    // The flag passed below makes GTK read only the minimum fields, so the zeroed rest sets no
    // limits.
    GdkGeometry geometry{};
    geometry.min_width = static_cast<gint>(std::lround(options_.min_inner_size->width));
    geometry.min_height = static_cast<gint>(std::lround(options_.min_inner_size->height));
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
}

// The connections hold weak handles because strong ones would form a cycle: the window owns its
// widgets, the widgets own the closures, and the closures would own the window.
void ShellWindow::connect_signals() {
  auto self = shared_from_this();
  connect(view_.get(), "load-failed", on_view_load_failed, self);
  connect(view_.get(), "load-failed-with-tls-errors", on_tls_failed, self);
  connect(view_.get(), "load-changed", on_load_changed, self);
  connect(view_.get(), "decide-policy", on_decide_policy, self);
  connect(view_.get(), "drag-data-received", on_drag_data_received, self);
  connect(window_.get(), "focus-in-event", on_focus_in, self);
  connect(window_.get(), "destroy", on_destroy, self);
  connect(window_.get(), "realize", on_realize, self);
  connect(webkit_web_view_get_inspector(view_.get()), "closed", on_inspector_closed, self);
}

// Runs on realize because no GdkWindow exists before then.
void ShellWindow::handle_realized() {
  // What the window manager may offer besides moving and resizing.
  int functions = GDK_FUNC_MOVE;
  if (options_.resizable) functions |= GDK_FUNC_RESIZE;
  if (options_.minimizable) functions |= GDK_FUNC_MINIMIZE;
  if (options_.maximizable) functions |= GDK_FUNC_MAXIMIZE;
  if (options_.closable) functions |= GDK_FUNC_CLOSE;
  // GDK_FUNC_ALL is left out on purpose: with it, the listed functions would be the ones removed.
  // A window that is only resizable and closable gets move, resize and close.
  if (GdkWindow* window = gtk_widget_get_window(window_.get())) {
    gdk_window_set_functions(window, static_cast<GdkWMFunction>(functions));
  }
}

// The message is an array: the call's text, the frame's address and, optionally, one long string
// sent apart. The reply is wrapped first so that every early return below can still answer it.
void ShellWindow::handle_script_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  if (!jsc_value_is_array(value)) {
    pending->answer(unexpected(std::string("invalid IPC call")));
    return;
  }
  // A long string argument comes as a third item when the page sent one apart.
  const ItemText apart = text_at(value, 2);
  // The temporary ItemText lives until the end of this full expression, so its view stays valid
  // throughout read_call.
  auto call = read_call(text_at(value, 0).view(),
                        apart.bytes ? std::optional<std::string_view>(apart.view()) : std::nullopt);
  if (!call) {
    pending->answer(unexpected(call.error()));
    return;
  }
  auto app = app_.lock();
  if (!app) {
    pending->answer(unexpected(std::string(kLoopEnded)));
    return;
  }
  // The frame address comes from the isolated world's own document, never from the page.
  Caller caller{shared_from_this(), options_.label, std::string(text_at(value, 1).view())};
  // From here the responder owns the reply; the answer may come later and from another thread.
  app->route(std::move(call->first), std::move(call->second), std::move(caller),
             responder_for(std::move(pending)));
}

// WebKit emits load-failed before the load's finished event, so dropping the stored answer here
// keeps the same load from being reported twice. The result says whether a handler took the
// failure.
bool ShellWindow::handle_load_failed(const char* uri, int status) {
  // The engine's own verdict on this load wins over what its answer said.
  failed_answer_.reset();
  return report_load_failure(LoadFailure{uri ? uri : "", status});
}

// Follows one load through its stages: the start clears any leftover failure, the commit stores
// one if the answer's status counts as an error, and the finish reports it.
void ShellWindow::handle_load_changed(WebKitLoadEvent event) {
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      failed_answer_.reset();
      break;
    case WEBKIT_LOAD_COMMITTED: {
      // An answer with an error status still loads as a page; it fails the navigation all the
      // same. Pages loaded from text (the offline page) have no HTTP answer and pass.
      WebKitWebResource* resource = webkit_web_view_get_main_resource(view_.get());
      WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
      if (!response) break;
      if (auto status = web_error_status_of_answer(webkit_uri_response_get_status_code(response))) {
        const char* uri = webkit_web_resource_get_uri(resource);
        failed_answer_ = LoadFailure{uri ? uri : "", *status};
      }
      break;
    }
    case WEBKIT_LOAD_FINISHED:
      // Reported once the page has finished loading, as the engine's own failures are.
      if (failed_answer_) {
        // Moved out and cleared before the handler runs, since the handler may itself start a new
        // load.
        const LoadFailure failure = std::move(*failed_answer_);
        failed_answer_.reset();
        (void)report_load_failure(failure);
      }
      break;
    case WEBKIT_LOAD_REDIRECTED:
      break;
  }
}

// The handler is copied under the lock and called outside it, so it can set handlers itself
// without meeting a held lock, and it stays alive if another thread replaces it during the call.
bool ShellWindow::report_load_failure(const LoadFailure& failure) {
  std::function<void(const LoadFailure&)> handler;
  {
    std::lock_guard lock(handlers_mutex_);
    handler = load_failed_handler_;
  }
  // False lets the signal trampolines fall back to WebKit's own behaviour.
  if (!handler) return false;
  handler(failure);
  return true;
}

void ShellWindow::handle_focus_in() {
  std::function<void()> handler;
  {
    std::lock_guard lock(handlers_mutex_);
    // Copied first and called after unlocking, for the same reasons as in report_load_failure.
    handler = focus_handler_;
  }
  if (handler) handler();
}

void ShellWindow::handle_destroyed() {
  if (closed_) return;
  // Set before the application is told, so an operation called from within window_closed already
  // fails as closed. The check above makes a repeated destroy signal report only once.
  closed_ = true;
  if (auto app = app_.lock()) app->window_closed(options_.label);
}

// Returns true only when it has settled the decision itself. New-window and response decisions,
// and every decision while the drop handler is on, pass through untouched.
bool ShellWindow::handle_navigation(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || options_.drag_drop_handler) return false;
  // Without the framework's drop handler, a file dropped on the page would replace the page
  // with the file; nothing of ours ever opens a file address in the main frame.
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  if (!is_file_address(webkit_uri_request_get_uri(request))) return false;
  // Settles the decision, so the result must then be true, or WebKit would apply its default as
  // well.
  webkit_policy_decision_ignore(decision);
  return true;
}

// Returns true when the drop carries a file and must be withheld from the page.
bool ShellWindow::handle_drop(GtkSelectionData* data) {
  // The framework's drop handler takes dropped files itself; the page never sees them.
  if (!options_.drag_drop_handler || !data) return false;
  gchar** uris = gtk_selection_data_get_uris(data);
  // Null when the dragged data is not a list of addresses, for example plain text, which the page
  // may then receive.
  if (!uris) return false;
  bool has_file = false;
  // One file among the addresses is enough to withhold the whole drop.
  for (gchar** uri = uris; *uri; ++uri) has_file = has_file || is_file_address(*uri);
  g_strfreev(uris);
  return has_file;
}

std::string ShellWindow::closed_error() const {
  return "the window `" + options_.label + "` is closed";
}

// Brings an operation to the loop thread and hands back its result. The closure holds a strong
// pointer, so the window outlives the wait. R must be constructible from an unexpected string, as
// the closed case returns one.
template <class R>
R ShellWindow::on_loop(std::function<R(ShellWindow&)> operation) {
  auto self = shared_from_this();
  return call_on_loop<R>([self, operation = std::move(operation)]() -> R {
    // Checked on the loop thread, where the destroy signal also sets it, so the window cannot be
    // destroyed between this check and the start of the operation.
    if (self->closed_) return unexpected(self->closed_error());
    return operation(*self);
  });
}

Status ShellWindow::show() {
  return on_loop<Status>([](ShellWindow& window) -> Status {
    gtk_widget_show(window.window_.get());
    return {};
  });
}

// Unlike close, this keeps the widgets and the loaded page, and show brings them back.
Status ShellWindow::hide() {
  return on_loop<Status>([](ShellWindow& window) -> Status {
    gtk_widget_hide(window.window_.get());
    return {};
  });
}

// Destroying emits the destroy signal at once, so closed_ is set and the application informed
// before this returns. A second close gets the closed error.
Status ShellWindow::close() {
  return on_loop<Status>([](ShellWindow& window) -> Status {
    gtk_widget_destroy(window.window_.get());
    return {};
  });
}

// Presenting also shows a hidden window, so this does more than move the focus.
Status ShellWindow::set_focus() {
  return on_loop<Status>([](ShellWindow& window) -> Status {
    gtk_window_present(window.gtk_window());
    return {};
  });
}

// options_ keeps the value the window was created with; state() asks GTK for the current one.
Status ShellWindow::set_decorations(Switch decorations) {
  return on_loop<Status>([decorations](ShellWindow& window) -> Status {
    gtk_window_set_decorated(window.gtk_window(), decorations == Switch::on);
    return {};
  });
}

// Success means the request was made. The window manager carries it out, so state() may show the
// change only later.
Status ShellWindow::maximize() {
  return on_loop<Status>([](ShellWindow& window) -> Status {
    gtk_window_maximize(window.gtk_window());
    return {};
  });
}

Status ShellWindow::unmaximize() {
  return on_loop<Status>([](ShellWindow& window) -> Status {
    gtk_window_unmaximize(window.gtk_window());
    return {};
  });
}

Status ShellWindow::toggle_maximize() {
  return on_loop<Status>([](ShellWindow& window) -> Status {
    // Reading the state and acting on it happen in one operation on the loop, so no other on_loop
    // call comes between them.
    if (gtk_window_is_maximized(window.gtk_window())) {
      gtk_window_unmaximize(window.gtk_window());
    } else {
      gtk_window_maximize(window.gtk_window());
    }
    return {};
  });
}

// A request to the window manager as well; state() reads the outcome from the GDK window's flags.
Status ShellWindow::set_fullscreen(Switch fullscreen) {
  return on_loop<Status>([fullscreen](ShellWindow& window) -> Status {
    if (fullscreen == Switch::on) {
      gtk_window_fullscreen(window.gtk_window());
    } else {
      gtk_window_unfullscreen(window.gtk_window());
    }
    return {};
  });
}

Status ShellWindow::set_inner_size(LogicalSize size) {
  // Written as negated comparisons so that NaN is refused too, since every comparison with it is
  // false.
  if (!(size.width > 0) || !(size.height > 0)) return unexpected(std::string("the size must be positive"));
  return on_loop<Status>([size](ShellWindow& window) -> Status {
    const auto width = static_cast<gint>(std::lround(size.width));
    const auto height = static_cast<gint>(std::lround(size.height));
    // A window the user cannot resize keeps the larger of its default size and its request.
    if (!window.options_.resizable) {
      gtk_widget_set_size_request(GTK_WIDGET(window.view_.get()), width, height);
      gtk_window_set_default_size(window.gtk_window(), width, height);
    }
    gtk_window_resize(window.gtk_window(), width, height);
    // The resize takes effect later. Remembering the size lets a center() called straight
    // afterwards use the new size, not the old one.
    window.requested_size_ = std::make_pair(width, height);
    return {};
  });
}

Status ShellWindow::center() {
  return on_loop<Status>([](ShellWindow& window) -> Status {
    GtkWindow* gtk_window = window.gtk_window();
    GdkWindow* gdk_window = gtk_widget_get_window(window.window_.get());
    if (!gdk_window) {
      // Not shown yet: let GTK place it when it is mapped.
      gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
      return {};
    }
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk_window), gdk_window);
    if (!monitor) return unexpected(std::string("no monitor for the window"));
    GdkRectangle area{};
    // The work area leaves out panels and docks, and its origin need not be zero.
    gdk_monitor_get_workarea(monitor, &area);
    gint width = 0;
    gint height = 0;
    gtk_window_get_size(gtk_window, &width, &height);
    if (window.requested_size_) {
      // Used once and cleared, so a later center() goes by the window's real size again.
      std::tie(width, height) = *std::exchange(window.requested_size_, std::nullopt);
      // The minimum size wins over a smaller request.
      if (const auto& least = window.options_.min_inner_size) {
        width = std::max(width, static_cast<gint>(std::lround(least->width)));
        height = std::max(height, static_cast<gint>(std::lround(least->height)));
      }
    }
    // With a work area of 1920 by 1050 at (0, 30) and a window of 800 by 600, x is 0 + 1120 / 2 =
    // 560 and y is 30 + 450 / 2 = 255.
    gtk_window_move(gtk_window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
    return {};
  });
}

Result<WindowState> ShellWindow::state() {
  return on_loop<Result<WindowState>>([](ShellWindow& window) -> Result<WindowState> {
    GtkWindow* gtk_window = window.gtk_window();
    GtkWidget* widget = window.window_.get();
    WindowState state;
    const char* title = gtk_window_get_title(gtk_window);
    state.title = title ? title : "";
    state.visible = gtk_widget_get_visible(widget);
    state.focused = gtk_window_is_active(gtk_window);
    state.maximized = gtk_window_is_maximized(gtk_window);
    state.decorated = gtk_window_get_decorated(gtk_window);
    state.resizable = gtk_window_get_resizable(gtk_window);
    // This flag, minimizable and always_on_top come from the creation options, not from GTK.
    state.maximizable = window.options_.maximizable;
    state.minimizable = window.options_.minimizable;
    state.closable = gtk_window_get_deletable(gtk_window);
    state.enabled = gtk_widget_is_sensitive(widget);
    state.always_on_top = window.options_.always_on_top;
    const int scale = gtk_widget_get_scale_factor(widget);
    state.scale_factor = scale;

    GtkAllocation inner{};
    gtk_widget_get_allocation(GTK_WIDGET(window.view_.get()), &inner);
    // GTK measures in logical units; multiplying by the scale gives device pixels, so 800 by 600
    // at scale 2 is reported as 1600 by 1200. Negative values are raised to 0 before the cast,
    // which would otherwise wrap them into huge numbers.
    state.inner_size = {static_cast<std::uint32_t>(std::max(inner.width, 0) * scale),
                        static_cast<std::uint32_t>(std::max(inner.height, 0) * scale)};
    // Stands in until the window is realized. The block below replaces it with the frame's size,
    // which includes the decorations.
    state.outer_size = state.inner_size;
    if (GdkWindow* gdk_window = gtk_widget_get_window(widget)) {
      const auto flags = gdk_window_get_state(gdk_window);
      state.minimized = (flags & GDK_WINDOW_STATE_ICONIFIED) != 0;
      state.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
      gint x = 0;
      gint y = 0;
      // This is the origin of the window's own area, while the frame extents below start at the
      // window manager's border.
      gdk_window_get_origin(gdk_window, &x, &y);
      state.inner_position = {x * scale, y * scale};
      GdkRectangle frame{};
      gdk_window_get_frame_extents(gdk_window, &frame);
      state.outer_position = {frame.x * scale, frame.y * scale};
      state.outer_size = {static_cast<std::uint32_t>(std::max(frame.width, 0) * scale),
                          static_cast<std::uint32_t>(std::max(frame.height, 0) * scale)};
    }
    state.theme = prefers_dark_theme(widget) ? "dark" : "light";
    return state;
  });
}

Result<std::string> ShellWindow::url() {
  return on_loop<Result<std::string>>([](ShellWindow& window) -> Result<std::string> {
    // Null before anything has been loaded, reported as an empty string.
    const char* uri = webkit_web_view_get_uri(window.view_.get());
    return std::string(uri ? uri : "");
  });
}

// Only starts the load. A failure arrives later through the load signals, not through the returned
// status.
Status ShellWindow::navigate(const std::string& url) {
  return on_loop<Status>([url](ShellWindow& window) -> Status {
    webkit_web_view_load_uri(window.view_.get(), url.c_str());
    return {};
  });
}

Status ShellWindow::load_html(const std::string& html, const std::string& base_url) {
  return on_loop<Status>([html, base_url](ShellWindow& window) -> Status {
    // For a null base WebKit uses about:blank.
    webkit_web_view_load_html(window.view_.get(), html.c_str(),
                              base_url.empty() ? nullptr : base_url.c_str());
    return {};
  });
}

Status ShellWindow::clear_browsing_data() {
  // The clearing is asynchronous in the engine; the call returns once it has finished, so a
  // reload made next starts from an empty store.
  struct Clearing {
    std::promise<Status> done;
    // A plain bool is enough, because the callback sets it and the nested loop below reads it on
    // the same thread.
    bool finished = false;
  };
  auto clearing = std::make_shared<Clearing>();
  auto future = clearing->done.get_future();
  auto started = on_loop<Status>([clearing](ShellWindow& window) -> Status {
    WebKitWebsiteDataManager* manager = webkit_web_view_get_website_data_manager(window.view_.get());
    if (!manager) return unexpected(std::string("the webview has no data store"));
    // Carries a share of the state through the C callback's untyped pointer; the callback takes it
    // over and deletes it.
    auto* kept = new std::shared_ptr<Clearing>(clearing);
    // A timespan of 0 clears data of any age.
    webkit_website_data_manager_clear(
        manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::shared_ptr<Clearing>> clearing(static_cast<std::shared_ptr<Clearing>*>(data));
          GError* error = nullptr;
          const bool cleared =
              webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
          Status status;
          // The message is copied here, before the error that owns it is freed.
          if (!cleared) status = unexpected(std::string(error ? error->message : "clearing failed"));
          if (error) g_error_free(error);
          (*clearing)->finished = true;
          (*clearing)->done.set_value(std::move(status));
        },
        kept);
    return {};
  });
  // Nothing was started, so no callback will come and waiting on the future would never end.
  if (!started) return started;
  // Blocking on the future here would stop the very loop that has to deliver the callback. Other
  // events are dispatched meanwhile, so other handlers can run before this returns.
  if (on_loop_thread()) {
    // Called from the loop itself: keep the loop turning until the engine has finished.
    while (!clearing->finished) g_main_context_iteration(nullptr, TRUE);
  }
  // Blocks callers on other threads until the callback has run; on the loop thread the value is
  // already there.
  return future.get();
}

Status ShellWindow::toggle_devtools() {
  return on_loop<Status>([](ShellWindow& window) -> Status {
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(window.view_.get());
    if (window.devtools_open_) {
      webkit_web_inspector_close(inspector);
      window.devtools_open_ = false;
    } else {
      // The inspector is available only with this setting on, so it is enabled before the first
      // show and stays on afterwards.
      webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(window.view_.get()), TRUE);
      webkit_web_inspector_show(inspector);
      window.devtools_open_ = true;
    }
    return {};
  });
}

// Success says only that the script was handed over; nothing it returns or throws comes back
// through this status.
Status ShellWindow::run_in_main_frame(const std::string& script) {
  return on_loop<Status>([script](ShellWindow& window) -> Status {
    compat::run_in_page_world(window.view_.get(), script);
    return {};
  });
}

// Replaces the previous handler, and an empty function removes it. The lock is needed because the
// loop thread may be copying the handler at that moment.
void ShellWindow::on_focus(std::function<void()> handler) {
  std::lock_guard lock(handlers_mutex_);
  focus_handler_ = std::move(handler);
}

// While this is empty, report_load_failure returns false and the engine's failures show WebKit's
// own error page.
void ShellWindow::on_load_failed(std::function<void(const LoadFailure&)> handler) {
  std::lock_guard lock(handlers_mutex_);
  load_failed_handler_ = std::move(handler);
}

}  // namespace webshell::gtk
