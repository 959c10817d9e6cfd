/*
 * Drives shell::watch_splash with fake windows and a ready flag, and checks that the main window
 * is shown and focused and the splash closed, whether the page becomes ready or the wait runs out.
 * The watcher runs on the test's own thread, so a flag that changes during the watch has to be set
 * from a second one. Its single log line is parsed to learn how long it took and why it ended.
 */
#include "main/splash_watcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "unit_support.h"
#include "webshell/testing/fake_shell.h"

namespace {

using test_support::kPanelHost;

using namespace std::chrono_literals;
using webshell::testing::FakeApp;
using webshell::testing::FakeWindow;

// Short timings so the watcher's paths run in well under a second or two.
const shell::SplashTiming kFast{50ms, 10ms, 1s};

class SplashWatcherTest : public testing::Test {
 protected:
  std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>();
  std::shared_ptr<FakeWindow> splash = app->add_window("splash", "brellix-app://localhost/splash.html");
  std::shared_ptr<FakeWindow> main = app->add_window("main", "https://" + kPanelHost + "/app/typing");
  std::atomic<bool> ready{false};
  std::vector<std::string> lines;

  // Blocks until the watch is over, then returns the milliseconds from the log line and leaves the
  // cause in `reason`. A line of another form records a failure and gives -1. Call it once per
  // test: `lines` is not cleared, so a second call would break the check for exactly one line.
  long watch() {
    shell::watch_splash(*app, *main, ready, kFast,
                        [this](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(lines.size(), 1u);
    std::smatch match;
    static const std::regex kLine("splash: closed after (\\d+) ms \\((page ready|timeout)\\)\n");
    if (lines.empty() || !std::regex_match(lines[0], match, kLine)) {
      ADD_FAILURE() << "unexpected line: " << (lines.empty() ? "" : lines[0]);
      return -1;
    }
    reason = match[2];
    return std::stol(match[1]);
  }
  std::string reason;
};

TEST_F(SplashWatcherTest, ReadyPageIsShownOnlyAtTheFirstLook) {
  ready = true;
  // The flag is already set, yet the watch lasts at least 50 ms, the first value in kFast.
  const long ms = watch();
  EXPECT_EQ(reason, "page ready");
  EXPECT_GE(ms, 50);
  EXPECT_EQ(main->log(), (std::vector<std::string>{"show", "set_focus"}));
  EXPECT_EQ(splash->log(), std::vector<std::string>{"close"});
}

TEST_F(SplashWatcherTest, ReadyLaterEndsThePolling) {
  std::thread later([this] {
    std::this_thread::sleep_for(200ms);
    ready = true;
  });
  const long ms = watch();
  // Joined before the checks: the thread uses the fixture's flag, and destroying a thread that is
  // still joinable ends the process.
  later.join();
  EXPECT_EQ(reason, "page ready");
  EXPECT_GE(ms, 200);
  EXPECT_LT(ms, 1000);  // not the time-out
  EXPECT_EQ(splash->log(), std::vector<std::string>{"close"});
}

TEST_F(SplashWatcherTest, NeverReadyTimesOutAndStillShowsTheMainWindow) {
  const long ms = watch();
  EXPECT_EQ(reason, "timeout");
  EXPECT_GE(ms, 1000);
  EXPECT_EQ(main->log(), (std::vector<std::string>{"show", "set_focus"}));
  EXPECT_EQ(splash->log(), std::vector<std::string>{"close"});
}

TEST_F(SplashWatcherTest, FailingWindowOperationsDoNotStopTheWatch) {
  ready = true;
  // The fake still logs an operation that is set to fail, so the logs below show what was
  // attempted.
  main->fail("show");
  main->fail("set_focus");
  splash->fail("close");
  watch();
  EXPECT_EQ(reason, "page ready");
  // Focus is still asked for after a failed show, and the splash still closed.
  EXPECT_EQ(main->log(), (std::vector<std::string>{"show", "set_focus"}));
  EXPECT_EQ(splash->log(), std::vector<std::string>{"close"});
}

// No window labelled "splash" is added, so there is nothing to close; the watch must still show
// the main window and write its line.
TEST(SplashWatcher, MissingSplashWindowIsNoError) {
  auto app = std::make_shared<FakeApp>();
  auto main = app->add_window("main", "https://" + kPanelHost + "/app/typing");
  std::atomic<bool> ready{true};
  std::vector<std::string> lines;
  shell::watch_splash(*app, *main, ready, kFast, [&](const std::string& line) { lines.push_back(line); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(main->log(), (std::vector<std::string>{"show", "set_focus"}));
}

}  // namespace
