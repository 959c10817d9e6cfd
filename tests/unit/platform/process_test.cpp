/*
 * Starts small system programs as child processes and checks what the caller gets back: captured
 * text, an exit code or signal, or a system error when nothing could be started. Most tests build
 * a Command with a helper, choose a mode for the streams they care about and hand it to run; those
 * about a child's life take a Child from Child::start and then wait for, kill, release or drop it.
 * Leaks are judged through /proc, by whether a pid is still listed and how many descriptors this
 * process holds. PATH and TMPDIR belong to the whole process, so the tests that change them set
 * them back before asserting anything.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "open_descriptors.h"
#include "platform/environment.h"
#include "platform/temp_dir.h"
#include "scratch_files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Sets only the program and its arguments; stream modes, input and working folder keep the
// defaults of Command until a test changes them.
Command program(std::string name, std::vector<std::string> args = {}) {
  Command command;
  command.program = std::move(name);
  command.args = std::move(args);
  return command;
}

// The script travels as one argument after -c, so quoting and redirection in it are the shell's
// work and not that of the code under test.
Command shell(std::string script) {
  return program("/bin/sh", {"-c", std::move(script)});
}

// A child that exits with 7 is still a successful run: the result holds an output, and the failure
// shows only in its status.
TEST(ProcessTest, CapturesStdoutAndStderrApartWithTheExitCode) {
  Command command = shell("printf out; printf err >&2; exit 7");
  command.stdout_mode = Stdio::Capture;
  command.stderr_mode = Stdio::Capture;
  auto output = run(command);
  ASSERT_TRUE(output) << output.error().text();
  EXPECT_EQ(output->stdout_text, "out");
  EXPECT_EQ(output->stderr_text, "err");
  // The code is optional, so it must be known to be there before it is dereferenced below.
  ASSERT_TRUE(output->status.code);
  EXPECT_EQ(*output->status.code, 7);
  EXPECT_FALSE(output->status.success());
}

// echo joins its arguments with one space each, so the empty second argument shows as two spaces
// in a row after "a b". A dropped empty argument would leave one, and a shell in between would
// have expanded $HOME and the star.
TEST(ProcessTest, ArgumentsArriveUnsplitAndUninterpreted) {
  Command command = program("/bin/echo", {"a b", "", "$HOME", "*", "\"q\""});
  command.stdout_mode = Stdio::Capture;
  auto output = run(command);
  ASSERT_TRUE(output) << output.error().text();
  EXPECT_EQ(output->stdout_text, "a b  $HOME * \"q\"\n");
  EXPECT_TRUE(output->status.success());
}

TEST(ProcessTest, FindsAProgramByNameThroughPath) {
  test_support::ScratchFolder dir;
  fs::path probe = dir.path() / "velto-probe";
  // The temporary stream closes at the end of this statement, so the script is fully written
  // before anything runs it.
  std::ofstream(probe) << "#!/bin/sh\necho found \"$@\"\n";
  fs::permissions(probe, fs::perms::owner_all);
  auto old_path = get_env("PATH");
  set_env("PATH", dir.path().string() + ":" + old_path.value_or("/usr/bin:/bin"));
  Command command = program("velto-probe", {"x"});
  command.stdout_mode = Stdio::Capture;
  auto output = run(command);
  // Done before the assertions, because a failing ASSERT returns from the test at once and would
  // leave the changed PATH to the tests that follow.
  set_env("PATH", old_path.value_or(""));
  ASSERT_TRUE(output) << output.error().text();
  EXPECT_EQ(output->stdout_text, "found x\n");
}

struct StartFailureCase {
  const char* name;
  std::string program;
  std::string text;
};

class StartFailureTest : public testing::TestWithParam<StartFailureCase> {};

// The failure has to come from start itself. A child that was created and then ended with an error
// code would make start succeed and fail this test.
TEST_P(StartFailureTest, IsAnOsErrorNotAChildThatFails) {
  auto child = Child::start(program(GetParam().program));
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error().text(), GetParam().text);
}

// The root folder exists but cannot be executed, hence error 13, while an empty name counts as a
// program that is not found, error 2.
const StartFailureCase kStartFailures[] = {
    {"missing_name", "velto-no-such-program-anywhere", "No such file or directory (os error 2)"},
    {"missing_path", "/nonexistent/velto/program", "No such file or directory (os error 2)"},
    {"empty_name", "", "No such file or directory (os error 2)"},
    {"folder", "/", "Permission denied (os error 13)"},
};

INSTANTIATE_TEST_SUITE_P(Process, StartFailureTest, testing::ValuesIn(kStartFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// A NUL would end the text where the system reads it: the command must be refused, never run
// with the part before the NUL. The stand-in records every start, so a shortened run shows.
struct NulCase {
  const char* name;
  // Puts a NUL into a command that would otherwise run. The probe's path is passed in so that the
  // part before the NUL can be a real program or folder, which is the case where a shortened text
  // would go unnoticed.
  void (*spoil)(Command& command, const fs::path& probe);
};

void PrintTo(const NulCase& c, std::ostream* os) {
  *os << c.name;
}

class NulTest : public testing::TestWithParam<NulCase> {};

TEST_P(NulTest, CommandIsRefusedAndNothingRuns) {
  test_support::ScratchFolder dir;
  const fs::path probe = dir.path() / "probe";
  const fs::path record = dir.path() / "record";
  // The script appends its arguments to the record, so the file exists as soon as the probe has
  // been started even once.
  std::ofstream(probe) << "#!/bin/sh\necho \"$@\" >> '" << record.string() << "'\n";
  fs::permissions(probe, fs::perms::owner_all);
  Command command = program(probe.string(), {"ok"});
  GetParam().spoil(command, probe);

  auto ran = run(command);
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().text(), "Invalid argument (os error 22)");
  // Starting detached is a second way in and must refuse the same command with the same error.
  auto started = start_detached(command);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().text(), "Invalid argument (os error 22)");
  // The same command without the NUL runs, so the stand-in would have recorded a start.
  EXPECT_FALSE(fs::exists(record));
  ASSERT_TRUE(run(program(probe.string(), {"ok"})));
  EXPECT_TRUE(fs::exists(record));
}

// The explicit lengths are needed: a std::string built from a literal alone stops at the first
// NUL. "\0velto" with length 6 is the NUL and five letters.
const NulCase kNulCases[] = {
    {"program",
     [](Command& c, const fs::path& probe) { c.program = probe.string() + std::string("\0velto", 6); }},
    {"argument", [](Command& c, const fs::path&) { c.args.push_back(std::string("a\0b", 3)); }},
    {"argument_ending_in_nul", [](Command& c, const fs::path&) { c.args.push_back(std::string("a\0", 2)); }},
    {"working_folder",
     [](Command& c, const fs::path& probe) {
       c.working_directory = probe.parent_path().string() + std::string("\0x", 2);
     }},
};

INSTANTIATE_TEST_SUITE_P(Process, NulTest, testing::ValuesIn(kNulCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProcessTest, FeedsInputToStdin) {
  // Larger than a pipe's buffer, so the writer must interleave with reading the output.
  std::string input(1 << 20, 'x');
  // The input is now 1,048,576 + 3 bytes, and the different ending makes a lost tail visible.
  input += "end";
  Command command = program("/bin/cat");
  command.stdin_mode = Stdio::Capture;
  command.stdout_mode = Stdio::Capture;
  command.input = input;
  auto output = run(command);
  ASSERT_TRUE(output) << output.error().text();
  EXPECT_EQ(output->stdout_text, input);
}

TEST(ProcessTest, InputToAChildThatDoesNotReadDoesNotKillUs) {
  // The shell closes its own stdin before it exits, so the megabyte of input has no reader left.
  // Writing to such a pipe raises SIGPIPE by default, which would end the test program; instead
  // run must return the child's own exit code.
  Command command = shell("exec 0<&-; exit 3");
  command.stdin_mode = Stdio::Capture;
  command.input = std::string(1 << 20, 'y');
  auto output = run(command);
  ASSERT_TRUE(output) << output.error().text();
  EXPECT_EQ(output->status.code, 3);
}

struct StdinCase {
  const char* name;
  Stdio mode;
  std::string expected;
};

class StdinModeTest : public testing::TestWithParam<StdinCase> {};

TEST_P(StdinModeTest, ChildSeesTheChosenStdin) {
  // A closed descriptor has no /proc entry; the null device and an empty pipe read as empty.
  Command command = shell("if [ -e /proc/self/fd/0 ]; then cat; echo open; else echo closed; fi");
  command.stdin_mode = GetParam().mode;
  command.stdout_mode = Stdio::Capture;
  auto output = run(command);
  ASSERT_TRUE(output) << output.error().text();
  EXPECT_EQ(output->stdout_text, GetParam().expected);
}

// With capture and no input, cat ends only once the writing end of the pipe is closed, so this
// case also shows that run closes it when there is nothing to send.
const StdinCase kStdinCases[] = {
    {"discard", Stdio::Discard, "open\n"},
    {"close", Stdio::Close, "closed\n"},
    {"capture_empty", Stdio::Capture, "open\n"},
};

INSTANTIATE_TEST_SUITE_P(Process, StdinModeTest, testing::ValuesIn(kStdinCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Discarded streams give empty texts in the output, not an error.
TEST(ProcessTest, DiscardedOutputIsNotCaptured) {
  Command command = shell("echo gone; echo gone too >&2");
  command.stdout_mode = Stdio::Discard;
  command.stderr_mode = Stdio::Discard;
  auto output = run(command);
  ASSERT_TRUE(output) << output.error().text();
  EXPECT_EQ(output->stdout_text, "");
  EXPECT_EQ(output->stderr_text, "");
  EXPECT_TRUE(output->status.success());
}

TEST(ProcessTest, ReportsTheSignalThatEndedTheChild) {
  // The sleep is far longer than the test needs, so the child cannot end by itself before the
  // signal arrives.
  auto child = Child::start(program("/bin/sleep", {"30"}));
  ASSERT_TRUE(child) << child.error().text();
  ASSERT_TRUE(child->kill());
  auto output = child->wait();
  ASSERT_TRUE(output) << output.error().text();
  // A child ended by a signal has no exit code; exactly one of the two describes how it ended
  // here.
  EXPECT_FALSE(output->status.code);
  EXPECT_EQ(output->status.signal, SIGKILL);
}

TEST(ProcessTest, RunsInTheChosenWorkingDirectory) {
  test_support::ScratchFolder dir;
  Command command = program("/bin/pwd");
  command.stdout_mode = Stdio::Capture;
  command.working_directory = dir.path();
  auto output = run(command);
  ASSERT_TRUE(output) << output.error().text();
  // pwd prints the physical path, so links in the scratch path are resolved before comparing.
  EXPECT_EQ(output->stdout_text, fs::canonical(dir.path()).string() + "\n");
}

// Whether the process is a zombie (ended but not reaped), from /proc.
bool is_zombie(std::int64_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The line reads like "42 (sh) Z 1", with the state letter two places after the closing
  // parenthesis. The name may itself contain parentheses, so the last one is searched for. If the
  // process is gone the text is empty and the answer is false.
  auto close_paren = text.rfind(')');
  return close_paren != std::string::npos && close_paren + 2 < text.size() && text[close_paren + 2] == 'Z';
}

// Polls up to 500 times with 10 ms between tries, so it gives up after about five seconds and
// returns as soon as the condition holds.
bool eventually(const auto& condition) {
  for (int i = 0; i < 500; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ProcessTest, ReleasedChildRunsOnAndIsReapedWhenItEnds) {
  test_support::ScratchFolder dir;
  fs::path marker = dir.path() / "done";
  auto child = Child::start(shell("sleep 0.2; touch '" + marker.string() + "'"));
  ASSERT_TRUE(child) << child.error().text();
  // The pid is taken while the handle still owns the child, since it is needed after the release.
  std::int64_t pid = child->id();
  child->release();
  // The child sleeps 0.2 seconds before it touches the marker, so a marker found here would mean
  // that release waited.
  EXPECT_FALSE(fs::exists(marker)) << "release must not wait";
  ASSERT_TRUE(eventually([&] { return fs::exists(marker); }));
  // Reaped: the pid is gone from /proc rather than left as a zombie.
  EXPECT_TRUE(eventually([&] { return !fs::exists("/proc/" + std::to_string(pid)); }));
  EXPECT_FALSE(is_zombie(pid));
}

TEST(ProcessTest, DroppedHandleReleasesWithoutBlocking) {
  std::int64_t pid = 0;
  auto started = std::chrono::steady_clock::now();
  {
    auto child = Child::start(program("/bin/sleep", {"0.3"}));
    ASSERT_TRUE(child) << child.error().text();
    pid = child->id();
  }
  // The child lives for 300 ms, so a destructor that waited for it could not stay under 250 ms.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
  EXPECT_TRUE(eventually([&] { return !fs::exists("/proc/" + std::to_string(pid)); }));
}

TEST(ProcessTest, StartDetachedGivesTheLivePid) {
  auto pid = start_detached(program("/bin/sleep", {"0.2"}));
  ASSERT_TRUE(pid) << pid.error().text();
  // The child sleeps for 0.2 seconds, which keeps its pid listed while this check runs. There is
  // no handle to wait on, so its later disappearance shows that it is reaped all the same.
  EXPECT_TRUE(fs::exists("/proc/" + std::to_string(*pid)));
  EXPECT_TRUE(eventually([&] { return !fs::exists("/proc/" + std::to_string(*pid)); }));
}

TEST(ProcessTest, CaptureDescriptorsDoNotLeakIntoOtherChildren) {
  // A child started while another's pipe is open must not hold that pipe, or the first
  // child's reader never sees end of file.
  Command slow = shell("cat >/dev/null; echo first");
  slow.stdin_mode = Stdio::Capture;
  slow.stdout_mode = Stdio::Capture;
  // The order matters: the first child's pipes must already be open when the second starts, or
  // there would be nothing to inherit.
  auto first = Child::start(slow);
  ASSERT_TRUE(first);
  auto second = Child::start(program("/bin/sleep", {"5"}));
  ASSERT_TRUE(second);
  auto output = first->wait();
  // Killed before the output is checked, because a failing ASSERT would return and leave the sleep
  // running.
  ASSERT_TRUE(second->kill());
  ASSERT_TRUE(output) << output.error().text();
  EXPECT_EQ(output->stdout_text, "first\n");
}

// A child with all three streams captured, which ends once its stdin closes.
Command captured_cat() {
  Command command = program("/bin/cat");
  command.stdin_mode = Stdio::Capture;
  command.stdout_mode = Stdio::Capture;
  command.stderr_mode = Stdio::Capture;
  command.input = "x";
  return command;
}

struct HandleEnd {
  const char* label;
  // Takes the handle by value, so whatever the function does with it, the handle is gone when the
  // call is over.
  void (*end)(Child child);
};

class HandleEndTest : public testing::TestWithParam<HandleEnd> {};

// However a handle ends, none of its pipe ends stays open in this process.
TEST_P(HandleEndTest, ClosesEveryPipeEnd) {
  // The count includes the descriptor that reading /proc/self/fd itself opens. It is in every
  // count, so it cancels out in the comparisons.
  const std::size_t before = test::open_descriptor_count();
  {
    auto child = Child::start(captured_cat());
    ASSERT_TRUE(child) << child.error().text();
    // This process's three ends only: the child's ends were closed once it started.
    EXPECT_EQ(test::open_descriptor_count(), before + 3);
    GetParam().end(std::move(*child));
  }
  EXPECT_EQ(test::open_descriptor_count(), before);
}

// In moved_from two handles end but only one owns the pipes. In replaced_by_another the assignment
// must close the first child's three ends and leave the second child usable, which the "x" coming
// back from cat proves.
const HandleEnd kHandleEnds[] = {
    {"waited", [](Child child) { ASSERT_TRUE(child.wait()); }},
    {"released", [](Child child) { child.release(); }},
    {"dropped", [](Child) {}},
    {"killed_and_waited",
     [](Child child) {
       ASSERT_TRUE(child.kill());
       ASSERT_TRUE(child.wait());
     }},
    {"moved_from", [](Child child) { Child taken(std::move(child)); }},
    {"replaced_by_another",
     [](Child child) {
       auto other = Child::start(captured_cat());
       ASSERT_TRUE(other) << other.error().text();
       child = std::move(*other);
       auto output = child.wait();
       ASSERT_TRUE(output) << output.error().text();
       EXPECT_EQ(output->stdout_text, "x");
     }},
};

INSTANTIATE_TEST_SUITE_P(Process, HandleEndTest, testing::ValuesIn(kHandleEnds),
                         [](const auto& info) { return std::string(info.param.label); });

// The first wait has already collected the child, so the second has none left to wait for and
// reports ECHILD instead of repeating the status.
TEST(ProcessTest, WaitTwiceIsAnError) {
  auto child = Child::start(program("/bin/true"));
  ASSERT_TRUE(child);
  ASSERT_TRUE(child->wait());
  auto again = child->wait();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, ECHILD);
}

TEST(ProcessTest, CurrentExecutableIsThisTestProgram) {
  auto path = current_executable();
  ASSERT_TRUE(path) << path.error().text();
  // This is the name of the built test program, so renaming that build target means changing it
  // here too.
  EXPECT_EQ(path->filename(), "platform_process_test");
  EXPECT_TRUE(fs::exists(*path));
}

struct TempDirCase {
  const char* name;
  // None removes the variable, while an empty string sets it to nothing; the two are separate
  // cases with the same expected result.
  std::optional<std::string> tmpdir;
  std::string expected;
};

class TempDirTest : public testing::TestWithParam<TempDirCase> {};

TEST_P(TempDirTest, FollowsTmpdir) {
  auto old = get_env("TMPDIR");
  if (GetParam().tmpdir) {
    set_env("TMPDIR", *GetParam().tmpdir);
  } else {
    unset_env("TMPDIR");
  }
  auto dir = temp_dir();
  // The variable is put back as it was, set or unset, before the result is compared.
  if (old) {
    set_env("TMPDIR", *old);
  } else {
    unset_env("TMPDIR");
  }
  EXPECT_EQ(dir, fs::path(GetParam().expected));
}

// The test does not create /var/tmp/velto; only the returned path is compared.
const TempDirCase kTempDirCases[] = {
    {"set", "/var/tmp/velto", "/var/tmp/velto"},
    {"unset", std::nullopt, "/tmp"},
    {"empty", "", "/tmp"},
};

INSTANTIATE_TEST_SUITE_P(Process, TempDirTest, testing::ValuesIn(kTempDirCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform
