// Round trips of a cheap host command from the page, beside a bare echo through the engine's
// own script-message channel in the same window, so the framework's share can be read off.
//
//   tests/env/session build/bench/webshell/webshell_ipc_bench [round trips]

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "webshell/gtk/gtk_app.h"
#include "webshell/gtk/shell_window.h"

namespace {

using namespace webshell;

// The page makes the calls one after the other; the host stamps each arrival, so the time
// between two arrivals is one whole round trip (the page's own clock is too coarse for it).
constexpr int kWarmUp = 200;
constexpr const char* kPage = R"html(<!doctype html><script>
const CALLS = __CALLS__;
(async () => {
  const bare = window.webkit.messageHandlers.benchEcho;
  const invoke = window.__VELTO_SHELL__.core.invoke;
  for (let i = 0; i < CALLS; ++i) await invoke("ping", { n: i });
  for (let i = 0; i < CALLS; ++i) await bare.postMessage("{\"n\":1}");
  await invoke("result", {});
})();
</script>)html";

using Clock = std::chrono::steady_clock;

struct Figures {
  double median_us = 0;
  double p99_us = 0;
  double mean_us = 0;
};

// The round trips after the warm-up, from consecutive arrivals.
Figures figures_of(const std::vector<Clock::time_point>& arrivals) {
  std::vector<double> trips;
  for (std::size_t i = kWarmUp + 1; i < arrivals.size(); ++i) {
    trips.push_back(std::chrono::duration<double, std::micro>(arrivals[i] - arrivals[i - 1]).count());
  }
  if (trips.empty()) return {};
  double sum = 0;
  for (double trip : trips) sum += trip;
  std::sort(trips.begin(), trips.end());
  auto at = [&](double q) {
    return trips[std::min(trips.size() - 1, static_cast<std::size_t>(q * trips.size()))];
  };
  return {at(0.5), at(0.99), sum / trips.size()};
}

std::vector<Clock::time_point> engine_arrivals;

gboolean echo_back(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  engine_arrivals.push_back(Clock::now());
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 10000;
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  bool finished = false;
  std::vector<Clock::time_point> framework_arrivals;
  framework_arrivals.reserve(rounds + kWarmUp + 1);
  engine_arrivals.reserve(rounds + kWarmUp + 1);
  std::shared_ptr<gtk::GtkApp> app;
  gtk::AppHooks hooks{
      .route =
          [&](const AppHandle&, std::string command, Payload payload, Caller, Responder responder) {
            if (command == "ping") {
              framework_arrivals.push_back(Clock::now());
              responder.resolve(std::get<nlohmann::json>(payload));
              return;
            }
            if (command == "result") {
              finished = true;
              responder.resolve(nullptr);
              app->exit(0);
              return;
            }
            responder.reject("Command " + command + " not found");
          },
      .emit = {}};
  app = std::make_shared<gtk::GtkApp>(std::make_shared<Context>(), std::move(hooks));

  std::string page = kPage;
  page.replace(page.find("__CALLS__"), 9, std::to_string(rounds + kWarmUp + 1));
  const int code = app->run_loop([&] {
    auto window = app->build_window({.label = "bench", .url = ExternalUrl{"about:blank"}});
    if (!window) {
      std::fprintf(stderr, "%s\n", window.error().c_str());
      app->exit(1);
      return;
    }
    auto engine = std::dynamic_pointer_cast<gtk::ShellWindow>(*window);
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(engine->web_view());
    g_signal_connect(content, "script-message-with-reply-received::benchEcho", G_CALLBACK(echo_back),
                     nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "benchEcho", nullptr);
    if (auto loaded = (*window)->load_html(page, "brellix-app://localhost/bench.html"); !loaded) app->exit(1);
  });
  app->close_all();
  if (code != 0 || !finished) {
    std::fprintf(stderr, "the benchmark did not finish\n");
    return 1;
  }
  std::printf("IPC round trips from the page (%d each), microseconds\n", rounds);
  std::printf("%-28s %10s %10s %10s\n", "road", "median", "p99", "mean");
  for (const auto& [name, arrivals] : {std::pair{"framework invoke (ping)", &framework_arrivals},
                                       std::pair{"bare engine echo", &engine_arrivals}}) {
    const Figures figures = figures_of(*arrivals);
    std::printf("%-28s %10.1f %10.1f %10.1f\n", name, figures.median_us, figures.p99_us, figures.mean_us);
  }
  return 0;
}
