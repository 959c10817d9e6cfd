// Builder::run on the real engine with the real router: the set-up step on the loop, page calls
// reaching the invoke handler through the permission check, events to listening pages, the
// window class from the identifier, and how the run ends.

#include "webshell/builder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "engine_fixture.h"
#include "webshell/acl.h"
#include "webshell/gtk/main_thread.h"
#include "x_window.h"

namespace webshell::gtk::testing {
namespace {

// Pages of the app scheme, kept alive for the store that points into them.
struct Pages {
  std::vector<std::string> keys;
  std::vector<std::vector<std::uint8_t>> streams;
  std::vector<EmbeddedAsset> assets;

  Pages(std::initializer_list<std::pair<std::string, std::string>> pages) {
    for (const auto& [key, text] : pages) {
      keys.push_back(key);
      streams.push_back(brotli_compress(text));
    }
    for (std::size_t i = 0; i < keys.size(); ++i) assets.push_back({keys[i], streams[i]});
  }
};

// Grants "ping", "heard" and the event group's listen and emit to local pages of the window
// "main".
std::shared_ptr<const AccessControl> grants() {
  AclData data;
  data.manifests.push_back(Manifest{.prefix = "",
                                    .group = "",
                                    .permissions = {{"allow-app", {"ping", "heard", "listening"}, {}}},
                                    .sets = {}});
  data.manifests.push_back(
      Manifest{.prefix = "core:event",
               .group = "event",
               .permissions = {{"allow-listen", {"listen"}, {}}, {"allow-emit", {"emit"}, {}}},
               .sets = {}});
  data.capabilities.push_back(
      Capability{.identifier = "test",
                 .windows = {"main"},
                 .webviews = {},
                 .origins = {OriginRule{}},
                 .permissions = {"allow-app", "core:event:allow-listen", "core:event:allow-emit"}});
  auto resolved = AccessControl::resolve(data);
  EXPECT_TRUE(resolved) << (resolved ? "" : resolved.error());
  return resolved ? std::make_shared<const AccessControl>(std::move(*resolved)) : nullptr;
}

std::shared_ptr<Context> context_with(const Pages& pages) {
  auto context = std::make_shared<Context>();
  context->config.identifier = "io.velto.desktop.buildertest";
  context->config.product_name = "Builder test";
  context->config.app_scheme = "shelltest";
  context->assets = AssetStore(pages.assets);
  context->acl = grants();
  return context;
}

// Ends a run that went wrong with 99 rather than leaving it waiting for ever.
void guard(const AppHandle& app) {
  std::thread([weak = std::weak_ptr<App>(app)] {
    std::this_thread::sleep_for(std::chrono::seconds(120));
    if (auto app = weak.lock()) app->exit(99);
  }).detach();
}

// A setup that opens the page "index.html" in the window "main".
Status open_index_in_main(AppHandle app) {
  guard(app);
  auto window = app->build_window({.label = "main", .url = AppPage{"index.html"}});
  if (!window) return platform::unexpected(window.error());
  return {};
}

// Handles "heard": keeps what the page reports and ends the run with 0.
bool hear_and_exit(InvokeRequest& request, nlohmann::json& heard) {
  if (request.command != "heard") return false;
  heard = std::get<nlohmann::json>(request.payload);
  request.responder.resolve(nullptr);
  request.app->exit(0);
  return true;
}

constexpr const char* kPingPage = R"html(<!doctype html><script>
  const invoke = window.__VELTO_SHELL__.core.invoke;
  invoke("ping", { n: 41 }).then(
    (value) => invoke("heard", { ping: value }),
    (error) => invoke("heard", { ping: "rejected: " + error }));
</script>)html";

TEST(BuilderTest, SetupRunsOnTheLoopAndPageCallsReachTheHandler) {
  Pages pages{{"/index.html", kPingPage}};
  std::mutex mutex;
  std::string window_of_ping;
  nlohmann::json heard;
  std::string window_class;
  std::atomic<bool> setup_on_loop{false};
  std::atomic<int> setup_runs{0};

  auto code =
      Builder()
          .invoke_handler([&](InvokeRequest& request) {
            std::lock_guard lock(mutex);
            if (request.command == "ping") {
              window_of_ping = request.window->label();
              request.responder.resolve(std::get<nlohmann::json>(request.payload).at("n").get<int>() + 1);
              return true;
            }
            if (request.command == "heard") {
              heard = std::get<nlohmann::json>(request.payload);
              auto window = std::dynamic_pointer_cast<ShellWindow>(request.window);
              gdk_display_sync(gdk_display_get_default());
              if (auto facts = read_x_window(x_window_id(window->gtk_window()))) {
                window_class = facts->wm_class_instance;
              }
              request.responder.resolve(nullptr);
              request.app->exit(5);
              return true;
            }
            return false;
          })
          .setup([&](AppHandle app) -> Status {
            guard(app);
            ++setup_runs;
            setup_on_loop = on_loop_thread() && loop_running();
            auto window = app->build_window({.label = "main", .url = AppPage{"index.html"}});
            if (!window) return platform::unexpected(window.error());
            return {};
          })
          .run(context_with(pages));
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 5);
  EXPECT_EQ(setup_runs, 1);
  EXPECT_TRUE(setup_on_loop);
  EXPECT_EQ(window_of_ping, "main");
  EXPECT_EQ(heard, nlohmann::json({{"ping", 42}}));
  // The windows' class is the application identifier.
  EXPECT_EQ(window_class, "io.velto.desktop.buildertest");
}

TEST(BuilderTest, SetupErrorEndsTheRunAsThatError) {
  Pages pages{{"/index.html", "<!doctype html>"}};
  AppHandle kept;
  auto code = Builder()
                  .setup([&](AppHandle app) -> Status {
                    kept = app;
                    if (!app->build_window({.label = "splash", .url = AppPage{"index.html"}})) {
                      return platform::unexpected(std::string("the first window failed"));
                    }
                    return platform::unexpected(std::string("the main window could not be built"));
                  })
                  .run(context_with(pages));
  ASSERT_FALSE(code);
  EXPECT_EQ(code.error(), "the main window could not be built");
  // Nothing the set-up opened is left open.
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->windows().empty());
}

TEST(BuilderTest, ContextWithoutAnAppSchemeIsRefusedBeforeTheLoop) {
  Pages pages{{"/index.html", "<!doctype html>"}};
  auto context = context_with(pages);
  context->config.app_scheme.clear();
  bool set_up = false;
  auto code = Builder()
                  .setup([&](AppHandle) -> Status {
                    set_up = true;
                    return {};
                  })
                  .run(context);
  ASSERT_FALSE(code);
  EXPECT_EQ(code.error(), "no app scheme");
  EXPECT_FALSE(set_up);
}

TEST(BuilderTest, EmitReachesTheListeningPage) {
  Pages pages{{"/index.html", R"html(<!doctype html><script>
    const shell = window.__VELTO_SHELL__;
    shell.event.listen("velto://update-progress", (event) => shell.core.invoke("heard", event)).then(
      () => shell.core.invoke("listening", {}),
      (error) => shell.core.invoke("heard", { error }));
  </script>)html"}};
  nlohmann::json heard;
  auto code = Builder()
                  .invoke_handler([&](InvokeRequest& request) {
                    if (request.command == "listening") {
                      request.responder.resolve(nullptr);
                      request.app->emit("velto://update-progress", {{"received", 10}, {"total", 20}});
                      return true;
                    }
                    return hear_and_exit(request, heard);
                  })
                  .setup(open_index_in_main)
                  .run(context_with(pages));
  ASSERT_TRUE(code) << code.error();
  ASSERT_TRUE(heard.is_object()) << heard.dump();
  EXPECT_EQ(heard.value("event", ""), "velto://update-progress");
  EXPECT_EQ(heard.value("payload", nlohmann::json()), nlohmann::json({{"received", 10}, {"total", 20}}));
}

// A granted page that emits an event nested far deeper than anything real gets the plain
// refusal, and the shell is still there to answer its next call (a listener makes the host
// convert and dump what it delivers, as it would for a real event). The page's own JSON encoder
// gives up long before such depth, so the page puts the call on the channel as text itself.
TEST(BuilderTest, DeeplyNestedCallIsRefusedAndTheNextCallIsAnswered) {
  Pages pages{{"/index.html", R"html(<!doctype html><script>
    const invoke = window.__VELTO_SHELL__.core.invoke;
    const deepCall = () => new Promise((resolve) => {
      const id = "deep-call";
      document.addEventListener("webshell-ipc:resolve", (event) => {
        if (event.lastEventId === id) resolve("1" + event.data);
      });
      document.addEventListener("webshell-ipc:reject", (event) => {
        if (event.lastEventId === id) resolve("0" + event.data);
      });
      const payload = "[".repeat(100000) + "]".repeat(100000);
      const call = '{"cmd":"plugin:event|emit","args":{"event":"velto://deep","payload":' + payload + "}}";
      document.dispatchEvent(new MessageEvent("webshell-ipc:call", { data: call, lastEventId: id }));
    });
    const shell = window.__VELTO_SHELL__;
    shell.event.listen("velto://deep", () => {}).then(deepCall).then((outcome) => invoke("ping", {}).then(
      (ping) => invoke("heard", { answered: outcome.charAt(0) === "1", deep: outcome.slice(1), ping }),
      (error) => invoke("heard", { deep: outcome, ping: "rejected: " + error })));
  </script>)html"}};
  nlohmann::json heard;
  auto code = Builder()
                  .invoke_handler([&](InvokeRequest& request) {
                    if (request.command == "ping") {
                      request.responder.resolve("pong");
                      return true;
                    }
                    return hear_and_exit(request, heard);
                  })
                  .setup(open_index_in_main)
                  .run(context_with(pages));
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(heard, nlohmann::json({{"answered", false}, {"deep", "invalid IPC call"}, {"ping", "pong"}}));
}

}  // namespace
}  // namespace webshell::gtk::testing
