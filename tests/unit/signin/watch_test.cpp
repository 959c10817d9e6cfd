#include <gtest/gtest.h>
#include <velto/edition.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/environment.h"
#include "signin/signin_watch.h"
#include "signin/signout_watch.h"
#include "signin_shell_fixture.h"

namespace signin_shell_test {
namespace {

using namespace std::chrono_literals;

// A start address that differs from the built-in panel address, so a reload there is visible.
const std::string kStart = std::string(velto::edition::kWebOrigin) + "/app/typing?standalone=1&from=arg#top";
constexpr std::string_view kSignedOutLine =
    "signed out elsewhere: clearing this app's cookies and showing the sign-in wall";

struct CheckCase {
  std::string name;
  std::optional<std::string> marker;  // none: no marker file
  std::int64_t known;                 // the seen stamp before the check
  bool acts;
  std::int64_t known_after;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.name;
}

const CheckCase kCheckCases[] = {
    {"no_marker", std::nullopt, 0, false, 0},
    {"newer_stamp", "1700000000000\n", 0, true, 1700000000000},
    {"newer_than_known", "501", 500, true, 501},
    {"same_stamp", "500\n", 500, false, 500},
    {"older_stamp", "400", 500, false, 500},
    {"negative_newer_than_smaller_known", "-5", -10, true, -5},
    {"negative_not_newer_than_zero", "-5", 0, false, 0},
    {"malformed_reads_zero", "1e3", 0, false, 0},
    {"malformed_is_newer_than_negative_known", "abc", -3, true, 0},
};

class WatchCheckTest : public SigninShellTest, public testing::WithParamInterface<CheckCase> {};

TEST_P(WatchCheckTest, ActsOnlyOnANewerStamp) {
  const auto& param = GetParam();
  if (param.marker) write_marker(*param.marker);
  seen->stamp = param.known;
  main->set_url(kStart + "&page=2");
  main->clear_log();

  bool answer = false;
  const auto lines =
      signin_lines_of([&] { answer = signin::check_signed_out_elsewhere(*main, kStart, *seen); });

  EXPECT_TRUE(answer);
  EXPECT_EQ(seen->stamp.load(), param.known_after);
  if (param.acts) {
    EXPECT_EQ(lines, std::vector<std::string>{std::string(kSignedOutLine)});
    EXPECT_EQ(main->log(), (std::vector<std::string>{"clear_browsing_data", "navigate " + kStart}));
  } else {
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(main->log().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Stamps, WatchCheckTest, testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(SigninShellTest, WatchActsOncePerStamp) {
  write_marker("10");
  EXPECT_TRUE(signin::check_signed_out_elsewhere(*main, kStart, *seen));
  main->clear_log();
  const auto lines = signin_lines_of([&] {
    EXPECT_TRUE(signin::check_signed_out_elsewhere(*main, kStart, *seen));
    EXPECT_TRUE(signin::check_signed_out_elsewhere(*main, kStart, *seen));
  });
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(main->log().empty());

  write_marker("11");
  EXPECT_TRUE(signin::check_signed_out_elsewhere(*main, kStart, *seen));
  EXPECT_EQ(main->log(), (std::vector<std::string>{"clear_browsing_data", "navigate " + kStart}));
}

TEST_F(SigninShellTest, WatchReadsTheDirectoryAfreshAtEveryCheck) {
  EXPECT_TRUE(signin::check_signed_out_elsewhere(*main, kStart, *seen));
  const auto other = scratch.path() / "other";
  std::filesystem::create_directories(other);
  std::ofstream(other / "signed-out-at") << "5\n";
  platform::set_env("VELTO_SIGNIN_DIR", other.string());
  main->clear_log();
  EXPECT_TRUE(signin::check_signed_out_elsewhere(*main, kStart, *seen));
  EXPECT_EQ(seen->stamp.load(), 5);
}

TEST_F(SigninShellTest, WatchEndsWhenTheMainWindowNoLongerAnswers) {
  main->fail_url_query(true);
  EXPECT_FALSE(signin::check_signed_out_elsewhere(*main, kStart, *seen));
}

TEST_F(SigninShellTest, WatchEndsWhenTheReloadIsRefused) {
  write_marker("3");
  main->fail("navigate");
  EXPECT_FALSE(signin::check_signed_out_elsewhere(*main, kStart, *seen));
  EXPECT_EQ(seen->stamp.load(), 3);
}

TEST_F(SigninShellTest, WatchWithAnUnparsableStartAddressClearsButDoesNotNavigate) {
  write_marker("3");
  main->clear_log();
  EXPECT_TRUE(signin::check_signed_out_elsewhere(*main, "not an address", *seen));
  EXPECT_EQ(main->log(), std::vector<std::string>{"clear_browsing_data"});
  main->fail_url_query(true);
  write_marker("4");
  EXPECT_FALSE(signin::check_signed_out_elsewhere(*main, "not an address", *seen));
}

TEST_F(SigninShellTest, FocusHandlerChecks) {
  auto handler = signin::focus_signout_watch(main, kStart, seen);
  write_marker("8");
  main->clear_log();
  handler();
  EXPECT_EQ(main->log(), (std::vector<std::string>{"clear_browsing_data", "navigate " + kStart}));
  EXPECT_EQ(seen->stamp.load(), 8);
}

TEST_F(SigninShellTest, FocusHandlerOfAClosedWindowDoesNothing) {
  write_marker("8");
  auto released = signin::focus_signout_watch(std::weak_ptr<webshell::Window>(), kStart, seen);
  released();
  EXPECT_EQ(seen->stamp.load(), 0);
}

TEST_F(SigninShellTest, LoopActsAndEndsOnceTheWindowIsGone) {
  write_marker("21");
  main->clear_log();
  main->fail_url_query(false);
  // The reload is refused: the loop acts once and ends.
  main->fail("navigate");
  auto loop = std::async(std::launch::async, [this] { signin::signout_watch_loop(main, kStart, seen, 5ms); });
  ASSERT_EQ(loop.wait_for(30s), std::future_status::ready) << "the loop did not end";
  EXPECT_EQ(main->log(), (std::vector<std::string>{"clear_browsing_data", "navigate " + kStart}));
  EXPECT_EQ(seen->stamp.load(), 21);
}

TEST_F(SigninShellTest, LoopKeepsCheckingWhileTheWindowAnswers) {
  main->clear_log();
  auto loop = std::async(std::launch::async, [this] { signin::signout_watch_loop(main, kStart, seen, 5ms); });
  // Several quiet checks, then a stamp, then the window goes away.
  ASSERT_TRUE(main->wait_for_url_queries(3, 30s)) << "the loop did not check";
  EXPECT_TRUE(main->log().empty());
  write_marker("30");
  ASSERT_TRUE(main->wait_for_line("navigate " + kStart, 30s)) << "the loop did not act on the stamp";
  EXPECT_EQ(seen->stamp.load(), 30);
  main->fail_url_query(true);
  ASSERT_EQ(loop.wait_for(30s), std::future_status::ready) << "the loop did not end";
  EXPECT_EQ(main->log(), (std::vector<std::string>{"clear_browsing_data", "navigate " + kStart}));
}

TEST_F(SigninShellTest, NoWatchIsInstalledWhenSharedSigninIsOff) {
  set_switch("0");
  ASSERT_TRUE(signin::install_signin_watch(main, kStart, seen));
  set_switch(std::nullopt);
  write_marker("40");
  main->clear_log();
  main->fire_focus();
  std::this_thread::sleep_for(1700ms);
  EXPECT_TRUE(main->log().empty());
  EXPECT_EQ(seen->stamp.load(), 0);
}

TEST_F(SigninShellTest, WatchWithoutTheApplicationsStateIsRefused) {
  EXPECT_EQ(signin::install_signin_watch(main, kStart, nullptr).error(), "sign-out state is not registered");
  write_marker("40");
  main->clear_log();
  main->fire_focus();
  EXPECT_TRUE(main->log().empty());
}

TEST_F(SigninShellTest, InstalledWatchChecksOnFocusAndEndsWithTheWindow) {
  // Already acted on: the thread's own checks stay quiet until the focus brings a newer stamp.
  write_marker("40");
  seen->stamp = 40;
  ASSERT_TRUE(signin::install_signin_watch(main, kStart, seen));
  main->clear_log();
  write_marker("41");
  main->fire_focus();
  EXPECT_EQ(seen->stamp.load(), 41);
  EXPECT_EQ(main->log(), (std::vector<std::string>{"clear_browsing_data", "navigate " + kStart}));
  // Let the thread end before the next test changes the directory under it: its next check
  // finds the window gone.
  main->fail_url_query(true);
  ASSERT_TRUE(main->wait_for_url_queries(main->url_queries() + 1, 30s))
      << "the watch thread did not check again";
}

}  // namespace
}  // namespace signin_shell_test
