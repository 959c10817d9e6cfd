/*
 * Keeps window and application behaviour in plain memory and lets a test drive command handlers
 * against it. Window operations pass through one recording step that logs a line and decides
 * success; on success, those that alter the tracked state or address then do so. The url query
 * skips the log and keeps its own count and failure switch. Window and application each guard
 * their data with their own mutex, and readers get copies, so worker threads and the test thread
 * can use them together. The two free functions at the end build a request around these objects
 * and return the handler's answer.
 */
#include "webshell/testing/fake_shell.h"

#include <algorithm>
#include <future>
#include <sstream>

namespace webshell::testing {
namespace {

// Default stream formatting drops a zero fraction and keeps six significant digits: 320.0 gives
// "320", 320.5 stays "320.5" and 1234567.0 becomes "1.23457e+06". Expected log lines have to be
// written in that form.
std::string number(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

}  // namespace

FakeWindow::FakeWindow(std::string label, std::string url) : label_(std::move(label)), url_(std::move(url)) {
  state_.title = label_;
  state_.visible = true;
}

// Logs before it looks at the failure set, so an operation made to fail still leaves its line. The
// mutex is not recursive: callers must not hold it here, and they lock again afterwards to change
// the state.
Status FakeWindow::record(const std::string& op, const std::string& line) {
  std::lock_guard lock(mutex_);
  log_.push_back(line);
  changed_.notify_all();
  // The set is matched against the bare operation name, not the logged line: failing
  // "set_fullscreen" covers both "set_fullscreen on" and "set_fullscreen off".
  if (fail_ops_.contains(op)) return platform::unexpected(op + " failed");
  return {};
}

Status FakeWindow::show() {
  auto result = record("show", "show");
  if (result) {
    std::lock_guard lock(mutex_);
    state_.visible = true;
  }
  return result;
}
Status FakeWindow::hide() {
  auto result = record("hide", "hide");
  if (result) {
    std::lock_guard lock(mutex_);
    state_.visible = false;
  }
  return result;
}
Status FakeWindow::close() {
  return record("close", "close");
}
Status FakeWindow::set_focus() {
  auto result = record("set_focus", "set_focus");
  if (result) {
    std::lock_guard lock(mutex_);
    state_.focused = true;
  }
  return result;
}
Status FakeWindow::set_decorations(Switch decorations) {
  auto result =
      record("set_decorations", decorations == Switch::on ? "set_decorations on" : "set_decorations off");
  if (result) {
    std::lock_guard lock(mutex_);
    state_.decorated = decorations == Switch::on;
  }
  return result;
}
Status FakeWindow::maximize() {
  auto result = record("maximize", "maximize");
  if (result) {
    std::lock_guard lock(mutex_);
    state_.maximized = true;
  }
  return result;
}
Status FakeWindow::unmaximize() {
  auto result = record("unmaximize", "unmaximize");
  if (result) {
    std::lock_guard lock(mutex_);
    state_.maximized = false;
  }
  return result;
}
Status FakeWindow::toggle_maximize() {
  auto result = record("toggle_maximize", "toggle_maximize");
  if (result) {
    std::lock_guard lock(mutex_);
    state_.maximized = !state_.maximized;
  }
  return result;
}
Status FakeWindow::set_fullscreen(Switch fullscreen) {
  auto result =
      record("set_fullscreen", fullscreen == Switch::on ? "set_fullscreen on" : "set_fullscreen off");
  if (result) {
    std::lock_guard lock(mutex_);
    state_.fullscreen = fullscreen == Switch::on;
  }
  return result;
}
// The size goes into the log line and nowhere else; the window state keeps its former inner_size.
Status FakeWindow::set_inner_size(LogicalSize size) {
  return record("set_inner_size", "set_inner_size " + number(size.width) + "x" + number(size.height));
}
Status FakeWindow::center() {
  return record("center", "center");
}
// Asking through the interface is itself logged as "state" and can be made to fail. A test that
// wants to look without touching the log uses current_state().
Result<WindowState> FakeWindow::state() {
  if (auto failed = record("state", "state"); !failed) return platform::unexpected(failed.error());
  std::lock_guard lock(mutex_);
  return state_;
}
Result<std::string> FakeWindow::url() {
  std::lock_guard lock(mutex_);
  // Counted and signalled before the failure check, so a failing query also wakes
  // wait_for_url_queries().
  ++url_queries_;
  changed_.notify_all();
  if (fail_url_) return platform::unexpected(std::string("url failed"));
  return url_;
}
Status FakeWindow::navigate(const std::string& url) {
  auto result = record("navigate", "navigate " + url);
  // set_url() takes the mutex itself, so it is called with no lock held. A failed navigation
  // leaves the address as it was.
  if (result) set_url(url);
  return result;
}
Status FakeWindow::load_html(const std::string& html, const std::string& base_url) {
  auto result = record("load_html", "load_html " + base_url);
  std::lock_guard lock(mutex_);
  // The text is kept even when the operation fails; the log line holds the base address alone, and
  // url() is unaffected.
  html_ = html;
  return result;
}
Status FakeWindow::clear_browsing_data() {
  return record("clear_browsing_data", "clear_browsing_data");
}
Status FakeWindow::toggle_devtools() {
  return record("toggle_devtools", "toggle_devtools");
}
Status FakeWindow::run_in_main_frame(const std::string& script) {
  auto result = record("run_in_main_frame", "run_in_main_frame");
  std::lock_guard lock(mutex_);
  // Kept whatever the result, as the log line does not carry the script text.
  scripts_.push_back(script);
  return result;
}
void FakeWindow::on_focus(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  on_focus_ = std::move(handler);
}
void FakeWindow::on_load_failed(std::function<void(const LoadFailure&)> handler) {
  std::lock_guard lock(mutex_);
  on_load_failed_ = std::move(handler);
}

void FakeWindow::set_url(std::string url) {
  std::lock_guard lock(mutex_);
  url_ = std::move(url);
}
void FakeWindow::fail(std::string op) {
  std::lock_guard lock(mutex_);
  fail_ops_.insert(std::move(op));
}
void FakeWindow::fail_url_query(bool fail) {
  std::lock_guard lock(mutex_);
  fail_url_ = fail;
}
std::vector<std::string> FakeWindow::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}
void FakeWindow::clear_log() {
  std::lock_guard lock(mutex_);
  log_.clear();
}
// A line already in the log satisfies the wait at once. To wait for a repeat of an operation, call
// clear_log() before triggering it.
bool FakeWindow::wait_for_line(const std::string& line, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit,
                           [&] { return std::find(log_.begin(), log_.end(), line) != log_.end(); });
}
std::size_t FakeWindow::url_queries() const {
  std::lock_guard lock(mutex_);
  return url_queries_;
}
// The count runs from the window's construction and clear_log() does not reset it. After two
// queries, waiting for the next one means passing 3.
bool FakeWindow::wait_for_url_queries(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return url_queries_ >= count; });
}
WindowState FakeWindow::current_state() const {
  std::lock_guard lock(mutex_);
  return state_;
}
std::string FakeWindow::last_html() const {
  std::lock_guard lock(mutex_);
  return html_;
}
std::vector<std::string> FakeWindow::scripts() const {
  std::lock_guard lock(mutex_);
  return scripts_;
}
// The handler is copied out and called with the mutex released, because it may call back into this
// window, whose methods lock the same mutex. It runs on the calling thread.
void FakeWindow::fire_focus() {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    handler = on_focus_;
  }
  if (handler) handler();
}
void FakeWindow::fire_load_failed(const LoadFailure& failure) {
  std::function<void(const LoadFailure&)> handler;
  {
    std::lock_guard lock(mutex_);
    handler = on_load_failed_;
  }
  if (handler) handler(failure);
}

FakeApp::FakeApp(Context context) : context_(std::move(context)) {}

std::shared_ptr<Window> FakeApp::get_window(const std::string& label) {
  return fake_window(label);
}

std::shared_ptr<FakeWindow> FakeApp::fake_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<Window>> FakeApp::windows() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Window>> all;
  for (auto& [label, window] : windows_) all.push_back(window);
  return all;
}

// A set build error wins over the duplicate check, and a refused build leaves no trace in built_.
// Only the label and address reach the new window; the other options are read back through
// built_windows().
Result<std::shared_ptr<Window>> FakeApp::build_window(WindowOptions options) {
  std::lock_guard lock(mutex_);
  if (build_error_) return platform::unexpected(*build_error_);
  if (windows_.contains(options.label))
    return platform::unexpected("a window with the label `" + options.label + "` already exists");
  std::string url;
  if (auto* external = std::get_if<ExternalUrl>(&options.url))
    url = external->href;
  else
    url = app_page_address(context_.config, std::get<AppPage>(options.url).path);
  auto window = std::make_shared<FakeWindow>(options.label, url);
  built_.push_back(options);
  windows_.emplace(options.label, window);
  return window;
}

void FakeApp::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  std::lock_guard lock(mutex_);
  emitted_.push_back({std::string(event), payload});
}

void FakeApp::exit(int code) {
  std::lock_guard lock(mutex_);
  exit_code_ = code;
}

// Unlike build_window(), this replaces a window already under the label and ignores a set build
// error; holders of the replaced window keep it alive. The label is copied into the window first,
// then moved into the map key.
std::shared_ptr<FakeWindow> FakeApp::add_window(std::string label, std::string url) {
  auto window = std::make_shared<FakeWindow>(label, std::move(url));
  std::lock_guard lock(mutex_);
  windows_[std::move(label)] = window;
  return window;
}

std::vector<WindowOptions> FakeApp::built_windows() const {
  std::lock_guard lock(mutex_);
  return built_;
}

std::vector<EmittedEvent> FakeApp::emitted() const {
  std::lock_guard lock(mutex_);
  return emitted_;
}

std::optional<int> FakeApp::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

void FakeApp::fail_builds(std::string error) {
  std::lock_guard lock(mutex_);
  build_error_ = std::move(error);
}

namespace {

// The request's hold on the application. A task answers before its worker lets go of the
// request; were that worker the last holder of the application, the application's runtime would
// end on it and the worker would outlive the test. So the caller waits until every copy of the
// handle it gave the request is gone.
struct RequestHold {
  AppHandle app;
  std::promise<void> released;
  ~RequestHold() {
    // Must precede the signal. Members are destroyed after the destructor body, so without this
    // reset the waiting caller could resume while the application is still held here.
    app.reset();
    released.set_value();
  }
};

}  // namespace

Answer invoke(const InvokeHandler& handler, const AppHandle& app, const std::shared_ptr<Window>& window,
              const std::string& command, Payload payload) {
  auto answer = std::make_shared<std::promise<Answer>>();
  auto future = answer->get_future();
  auto hold = std::make_shared<RequestHold>();
  hold->app = app;
  auto released = hold->released.get_future();
  // Shares the hold's count and points at the application, so the hold ends with the last copy.
  AppHandle held_app(std::move(hold), app.get());
  {
    // The inner scope destroys the request, and with it the request's handle, before the wait on
    // released below. In the same scope as that wait, the handle would keep it from ever ending.
    InvokeRequest request{
        .command = command,
        .payload = std::move(payload),
        .window = window,
        .app = std::move(held_app),
        .acl = {},
        .responder = Responder([answer](Answer value) { answer->set_value(std::move(value)); }),
    };
    if (!handler(request)) request.responder.reject("Command " + command + " not found");
  }
  auto value = future.get();
  // Waits for copies taken by tasks as well. A handler that stores its handle for good would block
  // here.
  released.wait();
  return value;
}

// Passes the caller's handle straight on, with no hold and no waiting: the answer is ready when
// the arm returns.
Answer call_arm(const Arm& arm, const AppHandle& app, const std::shared_ptr<Window>& window,
                std::string command, Payload payload) {
  InvokeRequest request{
      .command = std::move(command),
      .payload = std::move(payload),
      .window = window,
      .app = app,
      .acl = {},
      .responder = {},
  };
  return arm(request);
}

}  // namespace webshell::testing
