#pragma once

// A headless, recording stand-in for the engine, so host commands can be tested without a
// display. Every window operation is appended to the window's log as one line ("show",
// "set_inner_size 320x240", "navigate https://..."); an operation named in fail_ops fails with
// the text "{op} failed".
//
//   auto app = std::make_shared<webshell::testing::FakeApp>();
//   auto main = app->add_window("main", "https://app.example/app/typing");
//   auto answer = webshell::testing::invoke(dispatch, app, main, "velto_gate_show", {});

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "webshell/app.h"
#include "webshell/invoke.h"

namespace webshell::testing {

class FakeWindow : public Window {
 public:
  FakeWindow(std::string label, std::string url);

  const std::string& label() const override { return label_; }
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

  // Test controls.
  void set_url(std::string url);
  void fail(std::string op);       // makes the named operation fail
  void fail_url_query(bool fail);  // makes url() fail
  [[nodiscard]] std::vector<std::string> log() const;
  void clear_log();
  // Wait, for at most `limit`, until the log holds `line` / until url() has been asked `count`
  // times in all; whether it happened.
  [[nodiscard]] bool wait_for_line(const std::string& line, std::chrono::milliseconds limit) const;
  [[nodiscard]] bool wait_for_url_queries(std::size_t count, std::chrono::milliseconds limit) const;
  [[nodiscard]] std::size_t url_queries() const;
  [[nodiscard]] WindowState current_state() const;
  [[nodiscard]] std::string last_html() const;
  [[nodiscard]] std::vector<std::string> scripts() const;  // run_in_main_frame calls
  void fire_focus();
  void fire_load_failed(const LoadFailure& failure);

 private:
  Status record(const std::string& op, const std::string& line);

  const std::string label_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;  // a line logged or the address asked
  std::string url_;
  bool fail_url_ = false;
  std::size_t url_queries_ = 0;
  std::set<std::string> fail_ops_;
  std::vector<std::string> log_;
  WindowState state_;
  std::string html_;
  std::vector<std::string> scripts_;
  std::function<void()> on_focus_;
  std::function<void(const LoadFailure&)> on_load_failed_;
};

struct EmittedEvent {
  std::string event;
  nlohmann::ordered_json payload;
};

class FakeApp : public App {
 public:
  explicit FakeApp(Context context = {});

  const Context& context() const override { return context_; }
  StateRegistry& state() override { return state_; }
  Runtime& runtime() override { return runtime_; }
  std::shared_ptr<Window> get_window(const std::string& label) override;
  std::vector<std::shared_ptr<Window>> windows() override;
  Result<std::shared_ptr<Window>> build_window(WindowOptions options) override;
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  void exit(int code) override;

  // Test controls.
  std::shared_ptr<FakeWindow> add_window(std::string label, std::string url);
  [[nodiscard]] std::shared_ptr<FakeWindow> fake_window(const std::string& label);
  [[nodiscard]] std::vector<WindowOptions> built_windows() const;
  [[nodiscard]] std::vector<EmittedEvent> emitted() const;
  [[nodiscard]] std::optional<int> exit_code() const;
  void fail_builds(std::string error);  // every later build_window fails with this text

 private:
  Context context_;
  StateRegistry state_;
  Runtime runtime_{4};
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<FakeWindow>> windows_;
  std::vector<WindowOptions> built_;
  std::vector<EmittedEvent> emitted_;
  std::optional<int> exit_code_;
  std::optional<std::string> build_error_;
};

// Calls the handler as the framework would and waits for the answer (tasks included). A
// handler that declines the command gives "Command {} not found".
[[nodiscard]] Answer invoke(const InvokeHandler& handler, const AppHandle& app,
                            const std::shared_ptr<Window>& window, const std::string& command,
                            Payload payload = nlohmann::json::object());

// One command arm, as a command table holds it.
using Arm = std::function<Answer(InvokeRequest&)>;

// Calls the arm itself, past any table, with the payload as the page sent it; the arm's return
// value is the answer (the request carries no responder).
[[nodiscard]] Answer call_arm(const Arm& arm, const AppHandle& app, const std::shared_ptr<Window>& window,
                              std::string command, Payload payload = nlohmann::json::object());

}  // namespace webshell::testing
