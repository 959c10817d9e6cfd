// Host commands in the real shell: the permission check by window and calling frame, the
// framework groups, the dispatcher's answers, and the gate and ready commands with the splash.

#include <gtest/gtest.h>
#include <unistd.h>
#include <velto/edition.h>

#include <regex>
#include <string>

#include "shell_harness.h"

namespace {

using namespace std::chrono_literals;
using harness::ShellProcess;
using harness::StandIn;
using harness::StandInProgram;
using harness::WindowInfo;
using nlohmann::json;
using test_support::ScratchFolder;

std::string page(std::string_view script, std::string_view body = "") {
  return "<!doctype html><html><head><meta charset=utf-8><script>" + std::string(harness::kPageHelpers) +
         "shellReady().then(async () => {" + std::string(script) + "});</script></head><body>" +
         std::string(body) + "</body></html>";
}

const std::string kDomain(velto::edition::kPlatformDomain);

// Keeps the bridge's own ready signal quiet, so only the page's calls decide about the splash.
constexpr std::string_view kManualSplash = R"(<meta name="velto-splash" content="manual">)";

class HostCommandsTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(x11.connected()) << "no display: run under tests/env/session"; }

  void start(const std::string& panel_page) {
    standin.put_file(harness::panel_host(), "app/typing", panel_page);
    auto started = standin.start();
    ASSERT_TRUE(started) << started.error();
    shell = std::make_unique<ShellProcess>(ShellProcess::Options{
        .args = {}, .env = {{"VELTO_SHARED_SIGNIN", "0"}}, .unset = {}, .path_prefix = bin.path()});
    auto launched = shell->start();
    ASSERT_TRUE(launched) << launched.error();
  }

  std::optional<json> report_of(const std::string& name, std::chrono::milliseconds timeout = 90s) {
    return standin.wait_for_report([&](const json& r) { return r.value("page", "") == name; }, timeout);
  }

  bool is_splash(const WindowInfo& w) const {
    return w.pid == shell->pid() && w.width == 640 && w.height == 400;
  }
  bool is_main(const WindowInfo& w) const {
    return w.pid == shell->pid() && !(w.width == 640 && w.height == 400);
  }
  // Which of the two start-up windows are on screen now.
  struct OnScreen {
    bool splash = false;
    bool main = false;
  };
  OnScreen on_screen() {
    OnScreen seen;
    for (const auto& w : x11.windows_of(shell->pid())) {
      seen.splash = seen.splash || (is_splash(w) && w.viewable);
      seen.main = seen.main || (is_main(w) && w.viewable);
    }
    return seen;
  }

  harness::X11 x11;
  ScratchFolder root, bin;
  // reg answers nothing: no installer language.
  StandInProgram reg{bin.path(), "reg", StandInProgram::Behaviour{.exit_code = 1}};
  int http_port = 30000 + static_cast<int>(getpid() % 20000);
  StandIn standin{{.docroot = root.path() / "www", .http_port = http_port}};
  std::unique_ptr<ShellProcess> shell;
};

TEST_F(HostCommandsTest, ReadyFromThePanelClosesTheSplashAsPageReady) {
  start(page(R"js(report({ page: "panel", ready: await call("velto_app_ready", {}) });)js", kManualSplash));
  auto report = report_of("panel");
  ASSERT_TRUE(report) << "the panel page never reported";
  EXPECT_EQ((*report)["ready"], json({{"ok", true}, {"value", nullptr}}));

  auto line =
      shell->wait_for_stderr(std::regex(R"(^splash: closed after \d+ ms \((page ready|timeout)\)$)"), 90s);
  ASSERT_TRUE(line) << "the splash watcher wrote nothing";
  EXPECT_NE(line->find("(page ready)"), std::string::npos) << *line;

  EXPECT_TRUE(harness::wait_until(
      [&] {
        const OnScreen seen = on_screen();
        return seen.main && !seen.splash;
      },
      60s))
      << "the main window should be shown and the splash gone";
}

TEST_F(HostCommandsTest, GateShowShowsTheHiddenMainWindowWhileTheSplashStays) {
  start(page(R"js(report({ page: "panel", gate: await call("velto_gate_show", {}) });)js", kManualSplash));
  auto report = report_of("panel");
  ASSERT_TRUE(report) << "the panel page never reported";
  EXPECT_EQ((*report)["gate"], json({{"ok", true}, {"value", nullptr}}));

  // Only the splash watcher closes the splash, and it waits for the ready flag or its 30 s: the
  // main window on screen beside the splash was shown by the gate.
  EXPECT_TRUE(harness::wait_until(
      [&] {
        const OnScreen seen = on_screen();
        return seen.main && seen.splash;
      },
      20s))
      << "the main window should be visible beside the splash";
  for (const auto& line : shell->stderr_lines())
    EXPECT_EQ(line.find("splash: closed"), std::string::npos) << line;
}

TEST_F(HostCommandsTest, PanelPageCallsAreCheckedRoutedAndAnswered) {
  start(page(R"js(
    const results = {};
    results.close = await call("plugin:window|close", {});
    results.set_size = await call("plugin:window|set_size", { value: { Logical: { width: 10, height: 10 } } });
    results.is_maximized = await call("plugin:window|is_maximized", {});
    results.name = await call("plugin:app|name", {});
    results.meko = await call("meko_devtools", {});
    results.mistyped = await call("velto_gate_shw", {});
    results.bad_argument = await call("velto_update_begin", { filename: 5, total: -1 });
    results.raw_payload = await call("velto_update_begin", new Uint8Array([1, 2, 3]));

    // An event through the framework's event group, back to this page.
    const heard = new Promise((resolve) => {
      window.__VELTO_SHELL__.event.listen("velto://host-test", (message) => resolve(message)).then(
        (unlisten) => { results.listen = { ok: typeof unlisten === "function" };
                        return call("plugin:event|emit", { event: "velto://host-test", payload: { n: 7 } }); },
        (error) => { results.listen = { ok: false, error: String(error) }; resolve(null); });
    });
    results.event = await Promise.race([heard, new Promise((r) => setTimeout(() => r("no event"), 5000))]);

    // Synchronous commands answer in call order; none is awaited before the next is sent.
    const order = [];
    const calls = [];
    for (let i = 0; i < 12; i++) {
      const cmd = i % 2 ? "velto_tovani_cancel" : "plugin:app|version";
      calls.push(window.__VELTO_SHELL__.core.invoke(cmd, {}).then(() => order.push(i), () => order.push(i)));
    }
    await Promise.all(calls);
    results.order = order;
    report({ page: "panel", results });
  )js"));
  auto report = report_of("panel");
  ASSERT_TRUE(report) << "the panel page never reported";
  const json& r = (*report)["results"];
  EXPECT_EQ(r["close"], json({{"ok", false}, {"error", "Command plugin:window|close not allowed by ACL"}}));
  EXPECT_EQ(r["set_size"],
            json({{"ok", false}, {"error", "Command plugin:window|set_size not allowed by ACL"}}));
  EXPECT_EQ(r["is_maximized"]["ok"], true) << r["is_maximized"];
  EXPECT_TRUE(r["is_maximized"]["value"].is_boolean()) << r["is_maximized"];
  EXPECT_EQ(r["name"], json({{"ok", true}, {"value", "Velto-typing"}}));
  EXPECT_EQ(r["meko"], json({{"ok", false}, {"error", "Command meko_devtools not found"}}));
  EXPECT_EQ(r["mistyped"], json({{"ok", false}, {"error", "Command velto_gate_shw not allowed by ACL"}}));
  EXPECT_EQ(r["bad_argument"],
            json({{"ok", false},
                  {"error", "invalid args `filename` for command `velto_update_begin`: expected a string"}}));
  EXPECT_EQ(
      r["raw_payload"],
      json({{"ok", false},
            {"error",
             "invalid args `filename` for command `velto_update_begin`: expected a JSON object of arguments, "
             "got raw bytes"}}));
  EXPECT_EQ(r["listen"], json({{"ok", true}}));
  ASSERT_TRUE(r["event"].is_object()) << r["event"];
  EXPECT_EQ(r["event"]["event"], "velto://host-test");
  EXPECT_EQ(r["event"]["payload"], json({{"n", 7}}));
  EXPECT_TRUE(r["event"]["id"].is_number_unsigned()) << r["event"];
  EXPECT_EQ(r["order"], json({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST_F(HostCommandsTest, TheCallingFrameDecidesInTheMainWindow) {
  const std::string foreign = "https://foreign.localhost/frame";
  const std::string platform_sub = "https://frames." + kDomain + "/frame";
  standin.put_file(
      "foreign.localhost", "frame",
      page(R"js(report({ page: "foreign-frame", ready: await call("velto_app_ready", {}) });)js"));
  standin.put_file("frames." + kDomain, "frame",
                   page(R"js(report({ page: "platform-frame", ready: await call("velto_app_ready", {}),
                                      close: await call("plugin:window|close", {}) });)js"));
  start(page("", "<iframe src=\"" + foreign + "\"></iframe><iframe src=\"" + platform_sub + "\"></iframe>"));

  auto refused = report_of("foreign-frame");
  ASSERT_TRUE(refused) << "the foreign frame never reported";
  EXPECT_EQ((*refused)["ready"],
            json({{"ok", false}, {"error", "Command velto_app_ready not allowed by ACL"}}));

  // A frame of a platform origin passes the check; the own-page test then reads the window's
  // own address, which is the panel's.
  auto passed = report_of("platform-frame");
  ASSERT_TRUE(passed) << "the platform frame never reported";
  EXPECT_EQ((*passed)["ready"], json({{"ok", true}, {"value", nullptr}}));
  EXPECT_EQ((*passed)["close"],
            json({{"ok", false}, {"error", "Command plugin:window|close not allowed by ACL"}}));
}

TEST_F(HostCommandsTest, PlainHttpAndForeignTopPagesAreRefused) {
  const std::string http_page =
      "http://" + harness::panel_host() + ":" + std::to_string(http_port) + "/app/plain";
  const std::string foreign_page = "https://foreign.localhost/top";
  standin.put_file(harness::panel_host(), "app/plain",
                   page(R"js(await report({ page: "http", ready: await call("velto_app_ready", {}),
                                            visible: await call("plugin:window|is_visible", {}) });
                           location.href = ")js" +
                        foreign_page + R"js(";)js"));
  standin.put_file("foreign.localhost", "top",
                   page(R"js(report({ page: "foreign-top", gate: await call("velto_gate_show", {}),
                                      listen: await call("plugin:event|listen",
                                                         { event: "a", target: { kind: "Any" }, handler: 1 }) });)js"));
  start(page(R"js(await report({ page: "panel" }); location.href = ")js" + http_page + R"js(";)js"));

  auto http = report_of("http");
  ASSERT_TRUE(http) << "the http page never reported";
  EXPECT_EQ((*http)["ready"], json({{"ok", false}, {"error", "Command velto_app_ready not allowed by ACL"}}));
  EXPECT_EQ((*http)["visible"],
            json({{"ok", false}, {"error", "Command plugin:window|is_visible not allowed by ACL"}}));

  auto top = report_of("foreign-top");
  ASSERT_TRUE(top) << "the foreign page never reported";
  EXPECT_EQ((*top)["gate"], json({{"ok", false}, {"error", "Command velto_gate_show not allowed by ACL"}}));
  EXPECT_EQ((*top)["listen"],
            json({{"ok", false}, {"error", "Command plugin:event|listen not allowed by ACL"}}));
}

}  // namespace
