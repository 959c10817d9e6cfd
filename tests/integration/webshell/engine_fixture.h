#pragma once

// What the engine tests share: an application on the real engine whose page calls reach a
// recording host, pages served on the app scheme, and a loop that runs on the main thread while
// the test body runs on another thread (window operations wait for the loop).

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "webshell/context.h"
#include "webshell/gtk/gtk_app.h"
#include "webshell/gtk/shell_window.h"
#include "webshell/invoke.h"

namespace webshell::gtk::testing {

// One page call as the host received it.
struct ReceivedCall {
  std::string command;
  Payload payload;
  std::string frame_url;
  std::string webview_label;
  std::shared_ptr<Window> window;

  [[nodiscard]] const nlohmann::json& json() const { return std::get<nlohmann::json>(payload); }
};

// The host side of the tests. Commands:
//   "report"  records the call and answers null;
//   "echo"    answers the JSON arguments (raw bytes: their count);
//   "fail"    rejects with "failed: " + args.why;
//   "later"   answers args.value from a runtime task;
//   anything else: "Command {name} not found".
class RecordingHost {
 public:
  void route(const AppHandle& app, std::string command, Payload payload, Caller caller, Responder responder);

  // The first recorded call for which `match` holds, waiting up to the timeout.
  [[nodiscard]] std::optional<ReceivedCall> wait_for(
      const std::function<bool(const ReceivedCall&)>& match,
      std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Whether `count` recorded calls match, waiting up to 60 s.
  [[nodiscard]] bool wait_for_count(const std::function<bool(const ReceivedCall&)>& match, std::size_t count);
  // The first "report" call whose arguments hold `key` equal to `value`.
  [[nodiscard]] std::optional<ReceivedCall> wait_for_report(const std::string& key,
                                                            const nlohmann::json& value);
  [[nodiscard]] std::vector<ReceivedCall> calls();

  // Events the application emitted through the hooks.
  std::vector<std::pair<std::string, nlohmann::json>> emitted;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ReceivedCall> calls_;
};

// A page of the app scheme: key ("/index.html") and its text.
struct TestPage {
  std::string key;
  std::string body;
};

class EngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Serves the pages (Brotli-compressed here, as the build does) on the app scheme; call before
  // start().
  void serve(std::vector<TestPage> pages);
  // Creates the application.
  void start();
  // Runs the loop on this thread and the body on another; the loop ends when the body returns
  // (exit code 0) unless the body ended it already. Gives the loop's exit code.
  int run(const std::function<void()>& body);

 public:
  // The engine window behind the handle.
  static std::shared_ptr<ShellWindow> engine_window(const std::shared_ptr<Window>& window);
  // Polls the condition on the event-loop thread until it holds, up to 60 s.
  [[nodiscard]] bool wait_on_loop(const std::function<bool()>& condition);

 protected:
  std::shared_ptr<Context> context_ = std::make_shared<Context>();
  std::shared_ptr<GtkApp> app_;
  std::shared_ptr<RecordingHost> host_ = std::make_shared<RecordingHost>();

 private:
  std::vector<std::vector<std::uint8_t>> compressed_;
  std::vector<std::string> keys_;
  std::vector<EmbeddedAsset> assets_;
};

// Brotli-compresses the bytes at the highest quality.
[[nodiscard]] std::vector<std::uint8_t> brotli_compress(std::string_view bytes);

// A loopback port that was free a moment ago (nothing listens on it).
[[nodiscard]] int free_port();

}  // namespace webshell::gtk::testing
