// The engine against the platform stand-in over real HTTPS: a call from a cross-origin frame
// carries the frame's own address, not its parent's; a certificate for another name is a load
// failure with its status, and so is a main-frame answer with an HTTP error status.

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "scratch_files.h"

namespace webshell::gtk::testing {
namespace {

namespace fs = std::filesystem;

// The stand-in serving one folder on a port of its own (so it never competes for 443), stopped
// when the object goes.
class StandInServer {
 public:
  StandInServer(const fs::path& docroot, int port, const std::vector<fs::path>& hooks = {})
      : ready_(docroot.parent_path() / "ready") {
    auto tls = platform::get_env("VELTO_TEST_TLS_DIR");
    if (!tls) return;
    std::vector<std::string> args = {std::string(VELTO_SOURCE_DIR) + "/tests/fixtures/standin/server.py",
                                     "--cert",
                                     *tls + "/server.pem",
                                     "--key",
                                     *tls + "/server.key",
                                     "--docroot",
                                     docroot.string(),
                                     "--port",
                                     std::to_string(port),
                                     "--ready",
                                     ready_.string()};
    for (const auto& hook : hooks) {
      args.push_back("--hooks");
      args.push_back(hook.string());
    }
    auto child = platform::Child::start(
        {.program = "python3", .args = std::move(args), .stdin_mode = platform::Stdio::Close});
    if (child) child_.emplace(std::move(*child));
  }
  ~StandInServer() {
    if (!child_) return;
    (void)child_->kill();
    (void)child_->wait();
  }

  // Whether it listens, waiting up to 60 s.
  [[nodiscard]] bool ready() const {
    for (int i = 0; child_ && i < 1200; ++i) {
      if (fs::exists(ready_)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  fs::path ready_;
  std::optional<platform::Child> child_;
};

class HttpsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    fs::create_directories(root_ / "docroot");
  }
  // Whether the window's page reported it had loaded from `url` and the engine then went idle,
  // so that no later failure can be this load cut short.
  ::testing::AssertionResult settled(const std::shared_ptr<Window>& window, const std::string& url) {
    if (!host_->wait_for_report("loaded", url)) return ::testing::AssertionFailure() << "no load of " << url;
    auto view = engine_window(window)->web_view();
    if (!wait_on_loop([&] { return !webkit_web_view_is_loading(view); }))
      return ::testing::AssertionFailure() << "still loading " << url;
    return ::testing::AssertionSuccess();
  }

  test_support::ScratchFolder scratch_;
  const fs::path root_ = scratch_.path();
};

// A page that reports its address once it has loaded.
constexpr std::string_view kReportOnLoad =
    "<!doctype html><script>addEventListener('load', () => "
    "window.__VELTO_SHELL__.core.invoke('report', { loaded: location.href }));</script>";

// The load failures of a window, kept as they come.
struct FailureLog {
  explicit FailureLog(const std::shared_ptr<Window>& window) {
    window->on_load_failed([this](const LoadFailure& failure) {
      std::lock_guard lock(mutex);
      failures.push_back(failure);
    });
  }
  std::mutex mutex;
  std::vector<LoadFailure> failures;
};

TEST_F(HttpsTest, CrossOriginFrameCallsCarryTheFramesAddress) {
  const std::string report =
      "window.__VELTO_SHELL__.core.invoke('report', { from: FROM, href: location.href });";
  test_support::write_text(
      root_ / "docroot/foreign.localhost/frame.html",
      "<!doctype html><script>" + std::regex_replace(report, std::regex("FROM"), "'frame'") + "</script>");
  const int port = free_port();
  const std::string frame_url = "https://foreign.localhost:" + std::to_string(port) + "/frame.html?x=1";
  StandInServer server(root_ / "docroot", port);
  ASSERT_TRUE(server.ready()) << "the stand-in did not start";

  serve({{"/parent.html", "<!doctype html><script>" +
                              std::regex_replace(report, std::regex("FROM"), "'parent'") +
                              "</script><iframe src=\"" + frame_url + "\"></iframe>"}});
  run([&] {
    ASSERT_TRUE(app_->build_window({.label = "main", .url = AppPage{"parent.html"}}));
    auto parent = host_->wait_for_report("from", "parent");
    auto frame = host_->wait_for_report("from", "frame");
    ASSERT_TRUE(parent);
    ASSERT_TRUE(frame);
    EXPECT_EQ(parent->frame_url, "shelltest://localhost/parent.html");
    EXPECT_EQ(frame->frame_url, frame_url);
    // Both calls come from the one webview of the window.
    EXPECT_EQ(frame->webview_label, "main");
    EXPECT_EQ(frame->window, parent->window);
  });
}

// Cookies outlive the application, as the sign-in of a web page must.
TEST_F(HttpsTest, CookiesOutliveTheApplication) {
  test_support::write_text(root_ / "docroot/foreign.localhost/cookie.html", R"html(<!doctype html><script>
    const name = location.search.slice(1);
    const before = document.cookie.split("; ").filter((cookie) => cookie.startsWith(name + "=")).join("; ");
    document.cookie = name + "=yes; Max-Age=3600; Secure; SameSite=Lax";
    window.__VELTO_SHELL__.core.invoke("report", { before });
  </script>)html");
  const int port = free_port();
  StandInServer server(root_ / "docroot", port);
  ASSERT_TRUE(server.ready()) << "the stand-in did not start";
  // A name of this run's own, so an earlier run's cookie cannot count.
  const std::string name = "kept" + std::to_string(::getpid()) + "_" + std::to_string(port);
  const std::string url = "https://foreign.localhost:" + std::to_string(port) + "/cookie.html?" + name;
  for (const std::string& expected : {std::string(), name + "=yes"}) {
    SCOPED_TRACE(expected);
    host_ = std::make_shared<RecordingHost>();
    start();
    run([&] {
      ASSERT_TRUE(app_->build_window({.label = "main", .url = ExternalUrl{url}}));
      auto report = host_->wait_for([](const ReceivedCall& call) { return call.command == "report"; });
      ASSERT_TRUE(report);
      EXPECT_EQ(report->json().at("before"), expected);
    });
    app_->close_all();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    app_.reset();
  }
}

// The stand-in's certificate names the platform's hosts and 127.0.0.1; another loopback
// address does not match it.
TEST_F(HttpsTest, CertificateForAnotherNameFailsWithItsStatus) {
  // Each page reports once it has loaded, so no load of it is still going when the next starts.
  test_support::write_text(root_ / "docroot/default/index.html", std::string(kReportOnLoad));
  const int port = free_port();
  StandInServer server(root_ / "docroot", port);
  ASSERT_TRUE(server.ready()) << "the stand-in did not start";
  serve({{"/blank.html", std::string(kReportOnLoad)}});
  const std::string trusted = "https://foreign.localhost:" + std::to_string(port) + "/";
  // An address of one family only: a name with two would race two handshakes, and the engine
  // may then report the loser's cancellation instead.
  const std::string misnamed = "https://127.0.0.2:" + std::to_string(port) + "/";
  run([&] {
    auto built = app_->build_window({.label = "main", .url = AppPage{"blank.html"}});
    ASSERT_TRUE(built);
    ASSERT_TRUE(settled(*built, "shelltest://localhost/blank.html"));
    FailureLog log(*built);
    auto& mutex = log.mutex;
    auto& failures = log.failures;
    // The trusted name loads: no failure, and the page is there.
    ASSERT_TRUE((*built)->navigate(trusted));
    ASSERT_TRUE(settled(*built, trusted));
    // Under heavy load the engine now and then gives up the handshake as a cancelled load;
    // a cancelled load is tried again, the certificate's verdict is what must come.
    std::string seen;
    for (int attempt = 0; attempt < 3; ++attempt) {
      {
        std::lock_guard lock(mutex);
        failures.clear();
      }
      ASSERT_TRUE((*built)->navigate(misnamed));
      ASSERT_TRUE(wait_on_loop([&] {
        std::lock_guard lock(mutex);
        return !failures.empty();
      }));
      std::lock_guard lock(mutex);
      for (const auto& failure : failures) {
        seen += failure.url + " " + std::to_string(failure.web_error_status) + "; ";
        EXPECT_EQ(failure.url, misnamed);
        EXPECT_THAT(failure.web_error_status, ::testing::AnyOf(1, 14)) << seen;
      }
      if (failures.back().web_error_status != 14) break;
    }
    std::lock_guard lock(mutex);
    ASSERT_EQ(failures.size(), 1u) << seen;
    EXPECT_EQ(failures[0].web_error_status, 1) << seen;  // the certificate's name is wrong
  });
}

// /status/<code> answers with that HTTP status and a page that reports once loaded; with
// ?frame=<code> the page holds a frame that gets that status.
constexpr std::string_view kStatusHook = R"py(
def handle(request):
    if not request.path.startswith("/status/"):
        return False
    frame = ""
    for item in request.query.split("&"):
        if item.startswith("frame="):
            frame = '<iframe src="/status/%s?in-frame"></iframe>' % item[6:]
    page = ("<!doctype html><script>addEventListener('load', () => "
            "window.__VELTO_SHELL__.core.invoke('report', { loaded: location.href }));</script>" + frame)
    request.respond(int(request.path[8:]), page, {"Content-Type": "text/html; charset=utf-8"})
    return True
)py";

// An answer with an error status still loads as a page, yet it fails the navigation: 401 and
// 407 with statuses of their own, any other error as unknown. Successful answers, a frame's
// error answer and pages loaded from text fail nothing.
TEST_F(HttpsTest, ErrorAnswersOfTheMainFrameFailItsNavigation) {
  test_support::write_text(root_ / "status_hook.py", std::string(kStatusHook));
  const int port = free_port();
  StandInServer server(root_ / "docroot", port, {root_ / "status_hook.py"});
  ASSERT_TRUE(server.ready()) << "the stand-in did not start";
  serve({{"/blank.html", std::string(kReportOnLoad)}});
  const std::string base = "https://foreign.localhost:" + std::to_string(port) + "/status/";
  struct Step {
    std::string url;             // loaded with navigate, or as text when html is set
    std::optional<int> failure;  // the status reported for it, if any
    bool html = false;
  };
  const std::vector<Step> steps = {
      {base + "503?1", 0},
      {base + "200?2", std::nullopt},
      {base + "404?3", 0},
      {base + "401?4", 17},
      {"about:blank", std::nullopt, true},
      {base + "407?5", 18},
      {base + "200?6&frame=503", std::nullopt},
      {base + "500?7", 0},
  };
  run([&] {
    auto built = app_->build_window({.label = "main", .url = AppPage{"blank.html"}});
    ASSERT_TRUE(built);
    ASSERT_TRUE(settled(*built, "shelltest://localhost/blank.html"));
    FailureLog log(*built);
    auto& mutex = log.mutex;
    auto& failures = log.failures;
    std::vector<std::pair<std::string, int>> expected;
    for (const auto& step : steps) {
      // Each load runs to its end (its page reported, the engine idle) before the next starts,
      // so no failure can be a load cut short.
      if (step.html) {
        ASSERT_TRUE((*built)->load_html(std::string(kReportOnLoad), step.url));
      } else {
        ASSERT_TRUE((*built)->navigate(step.url));
      }
      ASSERT_TRUE(settled(*built, step.url));
      if (step.failure) expected.emplace_back(step.url, *step.failure);
    }
    std::lock_guard lock(mutex);
    std::vector<std::pair<std::string, int>> reported;
    for (const auto& failure : failures) reported.emplace_back(failure.url, failure.web_error_status);
    EXPECT_EQ(reported, expected);
  });
}

}  // namespace
}  // namespace webshell::gtk::testing
