/*
 * Runs an application on the real engine for the tests and records what its pages send to the
 * host. Pages handed to `serve` are compressed into the context's asset store, `start` creates the
 * application with hooks that forward page calls to the recording host, and `run` drives the loop
 * on the test's thread while the body works on another. Host calls are kept in one list under a
 * mutex, and the waiting methods search that list from its beginning, so a call that came before
 * the wait still counts. Conditions on widgets go through `wait_on_loop`, which evaluates them on
 * the loop's thread.
 */
#include "engine_fixture.h"

#include <brotli/encode.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

#include "webshell/gtk/main_thread.h"

namespace webshell::gtk::testing {
namespace {

// Each test process keeps the engine's stores (cookies, local storage) in a folder of its own:
// test processes run side by side, and one clearing its store must not race another's. Set
// before GLib first reads the folder.
const bool private_data_folder = [] {
  const char* base = std::getenv("XDG_DATA_HOME");
  // The process id sets processes apart: with no XDG_DATA_HOME set, process 4711 gets
  // /tmp/engine-test-4711.
  const std::string folder = std::string(base ? base : "/tmp") + "/engine-test-" + std::to_string(::getpid());
  ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
  return true;
}();

}  // namespace

std::vector<std::uint8_t> brotli_compress(std::string_view bytes) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
  std::size_t size = out.size();
  const bool done =
      BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                            reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, out.data());
  // Even empty input encodes to at least one byte, so an empty result can only mean failure.
  if (!done) return {};
  out.resize(size);
  return out;
}

void RecordingHost::route(const AppHandle& app, std::string command, Payload payload, Caller caller,
                          Responder responder) {
  {
    // Recorded before it is answered, so a test that sees the answer also finds the call. The lock
    // ends before waiters wake and before the responder runs.
    std::lock_guard lock(mutex_);
    calls_.push_back(ReceivedCall{command, payload, caller.frame_url, caller.webview_label, caller.window});
  }
  changed_.notify_all();

  if (command == "report") {
    responder.resolve(nullptr);
  } else if (command == "echo") {
    if (const auto* bytes = std::get_if<RawBytes>(&payload)) {
      responder.resolve({{"raw_length", bytes->size()}});
    } else {
      responder.resolve(std::get<nlohmann::json>(payload));
    }
  } else if (command == "fail") {
    // `fail` and `later` need a JSON object: `std::get` throws on raw bytes, and `value` throws on
    // other JSON types.
    responder.reject("failed: " + std::get<nlohmann::json>(payload).value("why", std::string()));
  } else if (command == "later") {
    nlohmann::json value = std::get<nlohmann::json>(payload).value("value", nlohmann::json());
    // A shared pointer keeps the closure copyable and lets a non-mutable lambda call the
    // responder.
    app->runtime().spawn([responder = std::make_shared<Responder>(std::move(responder)), value] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      responder->resolve(value);
    });
  } else {
    responder.reject("Command " + command + " not found");
  }
}

std::optional<ReceivedCall> RecordingHost::wait_for(const std::function<bool(const ReceivedCall&)>& match,
                                                    std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  std::optional<ReceivedCall> found;
  // The predicate is tested before the first wait and with the mutex held, so `match` must not
  // call back into this host.
  changed_.wait_for(lock, timeout, [&] {
    for (const auto& call : calls_) {
      if (match(call)) {
        found = call;
        return true;
      }
    }
    return false;
  });
  return found;
}

bool RecordingHost::wait_for_count(const std::function<bool(const ReceivedCall&)>& match, std::size_t count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(60), [&] {
    return static_cast<std::size_t>(std::count_if(calls_.begin(), calls_.end(), match)) >= count;
  });
}

std::optional<ReceivedCall> RecordingHost::wait_for_report(const std::string& key,
                                                           const nlohmann::json& value) {
  return wait_for([&](const ReceivedCall& call) {
    // Raw bytes are ruled out first, since `json()` throws on them.
    if (call.command != "report" || !std::holds_alternative<nlohmann::json>(call.payload)) return false;
    const auto& args = call.json();
    return args.is_object() && args.contains(key) && args.at(key) == value;
  });
}

std::vector<ReceivedCall> RecordingHost::calls() {
  std::lock_guard lock(mutex_);
  return calls_;
}

void EngineTest::SetUpTestSuite() {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
}

void EngineTest::SetUp() {
  context_->config.identifier = "io.velto.desktop.test";
  context_->config.product_name = "Engine test";
  context_->config.app_scheme = "shelltest";
  // A 16x16 icon of one colour.
  context_->window_icon.width = 16;
  context_->window_icon.height = 16;
  for (int i = 0; i < 16 * 16; ++i)
    context_->window_icon.rgba.insert(context_->window_icon.rgba.end(), {200, 30, 60, 255});
}

void EngineTest::TearDown() {
  if (app_) app_->close_all();
  // Let GTK finish the destruction of the windows before the next test.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  app_.reset();
}

void EngineTest::serve(std::vector<TestPage> pages) {
  for (auto& page : pages) {
    compressed_.push_back(brotli_compress(page.body));
    keys_.push_back(page.key);
  }
  // Runs once the loop above has finished growing both vectors, so nothing taken from their
  // elements here is invalidated by a reallocation in that loop.
  for (std::size_t i = 0; i < keys_.size(); ++i) assets_.push_back(EmbeddedAsset{keys_[i], compressed_[i]});
  context_->assets = AssetStore(assets_);
}

void EngineTest::start() {
  auto host = host_;
  AppHooks hooks{
      .route =
          [host](const AppHandle& app, std::string command, Payload payload, Caller caller,
                 Responder responder) {
            host->route(app, std::move(command), std::move(payload), std::move(caller), std::move(responder));
          },
      .emit = [host](
                  const AppHandle&, std::string_view event,
                  const nlohmann::json& payload) { host->emitted.emplace_back(std::string(event), payload); },
  };
  app_ = std::make_shared<GtkApp>(context_, std::move(hooks));
}

int EngineTest::run(const std::function<void()>& body) {
  if (!app_) start();
  std::thread worker;
  const int code = app_->run_loop([&] {
    worker = std::thread([&] {
      body();
      // Reached after a failed ASSERT too, which only returns from the body, so the loop still
      // ends.
      app_->exit(0);
    });
  });
  // No worker exists if the loop ended before calling back, and joining it would throw.
  if (worker.joinable()) worker.join();
  return code;
}

std::shared_ptr<ShellWindow> EngineTest::engine_window(const std::shared_ptr<Window>& window) {
  return std::dynamic_pointer_cast<ShellWindow>(window);
}

bool EngineTest::wait_on_loop(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    // The condition runs on the loop's thread while the sleep is on the caller's, which leaves the
    // loop free to work. A failed call counts as not yet true.
    auto held = call_on_loop<platform::Result<bool>>([&]() -> platform::Result<bool> { return condition(); });
    if (held && *held) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still zero here, so the kernel picks a free one and getsockname reads it back.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

}  // namespace webshell::gtk::testing
