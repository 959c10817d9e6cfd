// The test environment (tests/env/session) leaves nothing of its own running, however its
// command ends. Each case runs a session of its own inside this one.

#include <dirent.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "shell_harness.h"

namespace harness {
namespace {

namespace fs = std::filesystem;

struct Process {
  int pid = 0;
  std::string command_line;
};

// The processes that inherited this session folder: everything the session started.
std::vector<Process> processes_of(const std::string& session) {
  const std::string marker = "VELTO_TEST_SESSION=" + session;
  std::vector<Process> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = readdir(proc)) {
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    const std::string folder = "/proc/" + std::to_string(pid);
    const std::string environment = test_support::read_text(folder + "/environ");
    std::istringstream variables(environment);
    for (std::string variable; std::getline(variables, variable, '\0');) {
      if (variable != marker) continue;
      std::string command_line = test_support::read_text(folder + "/cmdline");
      for (char& c : command_line)
        if (c == '\0') c = ' ';
      found.push_back({pid, command_line});
      break;
    }
  }
  closedir(proc);
  return found;
}

std::string describe(const std::vector<Process>& processes) {
  std::string text;
  for (const auto& process : processes)
    text += "\n  " + std::to_string(process.pid) + " " + process.command_line;
  return text;
}

enum class Ending { exits, signal_to_the_wrapper, signal_to_the_group };

struct SessionCase {
  const char* name;
  // Runs in the session after it has printed what it is; "ready" tells the test to go on.
  const char* command;
  Ending ending;
  int signal;
  int expected_exit;
};

void PrintTo(const SessionCase& test_case, std::ostream* out) {
  *out << test_case.name;
}

class SessionTest : public ::testing::TestWithParam<SessionCase> {};

TEST_P(SessionTest, LeavesNothingOfItsOwnRunning) {
  const SessionCase& test_case = GetParam();
  // What the session is: its folder, its display, the processes running in it.
  const std::string script = std::string("echo \"session $VELTO_TEST_SESSION $DISPLAY\"; ") +
                             "echo \"running $(ps -eo comm= | tr '\\n' ' ')\"; " + test_case.command;
  // A session of its own, not a command of this one.
  ShellProcess wrapper({.args = {"bash", "-c", script},
                        .unset = {"VELTO_TEST_SESSION", "VELTO_TEST_TLS_DIR"},
                        .program = source_dir() / "tests/env/session"});
  ASSERT_TRUE(wrapper.start());

  auto described = wrapper.wait_for_stdout(std::regex(R"(^session (\S+) :\d+$)"), 120s);
  ASSERT_TRUE(described) << "the session never ran its command";
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(*described, parts, std::regex(R"(^session (\S+) :\d+$)")));
  const std::string session = parts[1];
  auto running = wrapper.wait_for_stdout(std::regex("^running "), 60s);
  ASSERT_TRUE(running);
  // The servers really ran, so finding none afterwards means they were ended.
  for (const char* server : {" Xvfb ", " dbus-daemon ", " gnome-keyring-d"})
    EXPECT_NE((*running + " ").find(server), std::string::npos) << server << " not in: " << *running;
  ASSERT_TRUE(wrapper.wait_for_stdout(std::regex("^ready$"), 60s));
  ASSERT_FALSE(processes_of(session).empty()) << "no process carries the session's folder";

  if (test_case.ending == Ending::signal_to_the_wrapper) kill(wrapper.pid(), test_case.signal);
  if (test_case.ending == Ending::signal_to_the_group) wrapper.signal_group(test_case.signal);
  const auto code = wrapper.wait_exit(120s);
  ASSERT_TRUE(code) << "the session did not end";
  EXPECT_EQ(*code, test_case.expected_exit);

  // Once the wrapper is back, the session is over: nothing may linger, not even for a moment.
  const auto left = processes_of(session);
  EXPECT_TRUE(left.empty()) << "left running:" << describe(left);
  EXPECT_FALSE(fs::exists(session)) << "the session's folder is left";
}

INSTANTIATE_TEST_SUITE_P(
    Session, SessionTest,
    ::testing::Values(
        SessionCase{"command_succeeds", "echo ready", Ending::exits, 0, 0},
        SessionCase{"command_fails", "echo ready; exit 3", Ending::exits, 0, 3},
        // A test that leaves a child of its own behind, in a process group of its own.
        SessionCase{"command_leaves_a_child", "setsid sleep infinity </dev/null >/dev/null 2>&1 & echo ready",
                    Ending::exits, 0, 0},
        SessionCase{"terminated", "echo ready; sleep infinity", Ending::signal_to_the_wrapper, SIGTERM, 143},
        SessionCase{"hung_up", "echo ready; sleep infinity", Ending::signal_to_the_wrapper, SIGHUP, 129},
        SessionCase{"interrupted", "echo ready; sleep infinity", Ending::signal_to_the_group, SIGINT, 130}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace harness
