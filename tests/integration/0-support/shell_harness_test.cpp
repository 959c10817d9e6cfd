// Checks the harness itself against real processes, the real stand-in and the real display, so
// that a failing shell test points at the shell and not at its tools.

#include "shell_harness.h"

#include <gtest/gtest.h>

#include <csignal>

namespace harness {
namespace {

using test_support::read_text;

TEST(StandInProgramTest, RecordsEachCallAndAnswersAsTold) {
  test_support::ScratchFolder bin;
  StandInProgram reg(bin.path(), "reg", {.stdout_text = "value 1065\n", .exit_code = 3});
  ShellProcess first(
      {.args = {"query", "HKCU\\Software\\x y", "/v", "Installer Language"}, .program = reg.path()});
  ASSERT_TRUE(first.start());
  EXPECT_EQ(first.wait_exit(60s), 3);
  EXPECT_EQ(first.stdout_lines(), std::vector<std::string>{"value 1065"});

  // Quotes, letters outside ASCII and an empty last argument are what a record split on spaces
  // would lose. They have to come back unchanged, as the comparison below is exact.
  ShellProcess second({.args = {"ünï \"quoted\"", ""}, .program = reg.path()});
  ASSERT_TRUE(second.start());
  EXPECT_EQ(second.wait_exit(60s), 3);

  std::vector<std::vector<std::string>> expected = {
      {"query", "HKCU\\Software\\x y", "/v", "Installer Language"}, {"ünï \"quoted\"", ""}};
  EXPECT_EQ(reg.calls(), expected);
}

TEST(ShellProcessTest, FindsProgramsThroughThePathPrefixAndSetsTheEnvironment) {
  test_support::ScratchFolder bin;
  StandInProgram tool(bin.path(), "velto-harness-tool", {.stdout_text = "hi"});
  // The bare name resolves through the prefix in the child's PATH. The tool prints "hi" without a
  // line end, which the plain echo adds. The brackets would show an unset variable as "[]".
  ShellProcess shell({.args = {"-c", "velto-harness-tool; echo; echo \"[$VELTO_X]\" >&2"},
                      .env = {{"VELTO_X", "set"}},
                      .path_prefix = bin.path(),
                      .program = "/bin/sh"});
  ASSERT_TRUE(shell.start());
  EXPECT_EQ(shell.wait_exit(60s), 0);
  EXPECT_EQ(shell.stdout_lines(), std::vector<std::string>{"hi"});
  EXPECT_TRUE(shell.wait_for_stderr(std::regex(R"(^\[set\]$)"), 1s));
  EXPECT_EQ(tool.calls().size(), 1U);
}

TEST(ShellProcessTest, KillsTheWholeGroupOnDestruction) {
  test_support::ScratchFolder dir;
  auto pid_file = dir.path() / "child.pid";
  int child = 0;
  {
    // The shell puts sleep in the background, writes its pid and stays in wait, so two processes
    // of one group are alive when the block ends.
    ShellProcess shell(
        {.args = {"-c", "sleep 60 & echo $! > " + pid_file.string() + "; wait"}, .program = "/bin/sh"});
    ASSERT_TRUE(shell.start());
    // The redirection creates the file before echo fills it, so the test waits for content and not
    // for existence; stoi would throw on an empty text.
    ASSERT_TRUE(wait_until([&] { return !read_text(pid_file).empty(); }, 60s));
    child = std::stoi(read_text(pid_file));
    ASSERT_EQ(kill(child, 0), 0);
    // No value means the time ran out with the shell still running, so its end is left to the
    // destructor.
    EXPECT_EQ(shell.wait_exit(100ms), std::nullopt);
  }
  // The grandchild was reaped by init or is a zombie about to be; either way it got the signal.
  EXPECT_TRUE(wait_until(
      [&] {
        // The stat line reads like "4711 (sleep) Z 1 ...", with the state after the closing
        // bracket. An empty text stands for a process that no longer has an entry.
        auto status = read_text("/proc/" + std::to_string(child) + "/stat");
        return status.empty() || status.find(") Z") != std::string::npos;
      },
      60s));
}

TEST(ShellProcessTest, ReportsTheSignalThatEndedTheProcess) {
  ShellProcess shell({.args = {"-c", "kill -TERM $$"}, .program = "/bin/sh"});
  ASSERT_TRUE(shell.start());
  // A death by signal is folded into the shell convention: SIGTERM is 15, so 143 is expected.
  EXPECT_EQ(shell.wait_exit(60s), 128 + SIGTERM);
}

class StandInTest : public testing::Test {
 protected:
  // Has to stay above standin, whose initialiser takes a path in it. Destruction runs in reverse,
  // so the folder is still there while the server goes down.
  test_support::ScratchFolder root;
  StandIn standin{{.docroot = root.path() / "www"}};
};

TEST_F(StandInTest, ServesPagesOverTrustedHttpsAndLogsReports) {
  standin.put_file(panel_host(), "app/typing", "<!doctype html><p>panel</p>");
  auto started = standin.start();
  ASSERT_TRUE(started) << started.error();

  test_support::ScratchFolder out;
  auto headers = out.path() / "headers";
  // curl trusts the test CA through the session's system bundle, as the engine does.
  ShellProcess get({.args = {"-sS", "-D", headers.string(), panel_url()}, .program = "/usr/bin/curl"});
  ASSERT_TRUE(get.start());
  EXPECT_EQ(get.wait_exit(60s), 0);
  EXPECT_EQ(get.stdout_lines(), std::vector<std::string>{"<!doctype html><p>panel</p>"});
  EXPECT_NE(read_text(headers).find("Content-Type: text/html; charset=utf-8"), std::string::npos)
      << read_text(headers);

  ShellProcess post(
      {.args = {"-sS", "-X", "POST", "--data", R"({"fact":"one","n":1})", web_origin() + "/__report"},
       .program = "/usr/bin/curl"});
  ASSERT_TRUE(post.start());
  EXPECT_EQ(post.wait_exit(60s), 0);
  auto report = standin.wait_for_report([](const auto& r) { return r.contains("fact"); }, 60s);
  ASSERT_TRUE(report);
  EXPECT_EQ((*report)["n"], 1);

  // The GET ended before this call, so the match has to come from requests already logged. Path
  // and query are kept apart in the log.
  auto request = standin.wait_for_request(
      [](const auto& r) { return r["path"] == "/app/typing" && r["query"] == "standalone=1&sv=2.5.0.18"; },
      60s);
  EXPECT_TRUE(request);
}

TEST_F(StandInTest, ScriptedAnswersReplaceFilesUntilReset) {
  ASSERT_TRUE(standin.start());
  ASSERT_TRUE(standin.script({{"method", "GET"}, {"path", "/x"}, {"status", 418}, {"body", "tea"}}));
  // The body is thrown away and -w prints the status code, so it is the one line on stdout. An
  // empty string stands for a curl that did not start or said nothing, and fails the comparison.
  auto status_of = [](const std::string& url) {
    ShellProcess get(
        {.args = {"-s", "-o", "/dev/null", "-w", "%{http_code}", url}, .program = "/usr/bin/curl"});
    if (!get.start()) return std::string();
    (void)get.wait_exit(60s);
    auto lines = get.stdout_lines();
    return lines.empty() ? std::string() : lines[0];
  };
  EXPECT_EQ(status_of(web_origin() + "/x"), "418");
  ASSERT_TRUE(standin.reset());
  EXPECT_EQ(status_of(web_origin() + "/x"), "404");
}

TEST(X11Test, SeesAMappedWindowOnAPrivateDisplayOnly) {
  PrivateDisplay display(800, 600);
  ASSERT_TRUE(display.ready());
  X11 x11(display.name());
  ASSERT_TRUE(x11.connected());
  EXPECT_EQ(x11.screen_size(), std::make_pair(800, 600));
  // xmessage is a plain Xt program from x11-utils: a mapped, titled window of a known process.
  ShellProcess window({.args = {"-name", "velto-harness", "-geometry", "+10+20", "harness"},
                       .env = {{"DISPLAY", display.name()}},
                       .program = "/usr/bin/xmessage"});
  ASSERT_TRUE(window.start());
  // A window exists before it is mapped, so the name alone could match too early for the capture
  // below.
  auto found = x11.wait_for_window(
      [](const WindowInfo& w) { return w.wm_instance == "velto-harness" && w.viewable; }, 90s);
  ASSERT_TRUE(found);
  // -geometry places the outer corner; the position is that of the inside of the border.
  EXPECT_EQ(found->x, 10 + found->border_width);
  EXPECT_EQ(found->y, 20 + found->border_width);
  EXPECT_GT(found->width, 0);
  auto shot = x11.capture(found->id);
  ASSERT_TRUE(shot);
  // Holds because the window lies within the screen; capture() cuts off whatever is outside.
  EXPECT_EQ(shot->width, found->width);
  EXPECT_EQ(shot->pixels.size(), static_cast<std::size_t>(found->width) * found->height);

  // The session's display does not see it.
  X11 session;
  if (session.connected()) {
    for (const auto& w : session.windows()) EXPECT_NE(w.wm_instance, "velto-harness");
  }
}

TEST(X11Test, PrivateDisplayWithAWindowManagerFramesWindows) {
  PrivateDisplay display(800, 600, PrivateDisplay::WindowManager::openbox);
  ASSERT_TRUE(display.ready());
  X11 x11(display.name());
  // window_manager() reads once and does not wait, so the manager must have announced itself by
  // the time ready() returns true.
  EXPECT_EQ(x11.window_manager(), "Openbox");
  ShellProcess window({.args = {"-name", "velto-harness", "harness"},
                       .env = {{"DISPLAY", display.name()}},
                       .program = "/usr/bin/xmessage"});
  ASSERT_TRUE(window.start());
  // The manager publishes the frame's size in its own time, so the height of the title bar is part
  // of the condition and not checked afterwards.
  auto found = x11.wait_for_window(
      [](const WindowInfo& w) { return w.wm_instance == "velto-harness" && w.viewable && w.frame_top > 0; },
      90s);
  ASSERT_TRUE(found) << "no framed window";
  EXPECT_TRUE(wait_until([&] { return x11.focused_window() > 0; }, 60s));

  // Without a manager nothing frames it.
  PrivateDisplay bare(800, 600);
  ASSERT_TRUE(bare.ready());
  EXPECT_EQ(X11(bare.name()).window_manager(), "");
}

}  // namespace
}  // namespace harness
