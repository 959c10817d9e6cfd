// Missing standard streams and broken pipes, each tried in a child process of its own so the
// test's own streams and signal dispositions stay as they are.

#include "platform/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace {

// Runs the body in a child and gives its exit code, or 128 + the signal that ended it.
int in_child(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

TEST(StandardStreamsTest, ClosedStreamsGetTheNullDeviceSoLaterFilesDoNotTakeTheirNumbers) {
  for (int closed : {0, 1, 2}) {
    EXPECT_EQ(in_child([closed] {
                ::close(closed);
                platform::attach_missing_standard_streams();
                if (::fcntl(closed, F_GETFD) == -1) return 1;
                const int file = ::open("/dev/zero", O_RDONLY);
                return file > 2 ? 0 : 2;
              }),
              0)
        << "stream " << closed;
  }
}

TEST(StandardStreamsTest, OpenStreamsAreLeftAlone) {
  EXPECT_EQ(in_child([] {
              int fds[2];
              if (::pipe(fds) != 0 || ::dup2(fds[1], 1) != 1) return 1;
              platform::attach_missing_standard_streams();
              if (::write(1, "x", 1) != 1) return 2;
              char byte = 0;
              return ::read(fds[0], &byte, 1) == 1 && byte == 'x' ? 0 : 3;
            }),
            0);
}

TEST(StandardStreamsTest, WriteToAGoneReaderFailsInsteadOfEndingTheProcess) {
  const auto write_to_gone_reader = [](bool ignore) {
    return in_child([ignore] {
      int fds[2];
      if (::pipe(fds) != 0) return 1;
      ::close(fds[0]);
      if (ignore) platform::ignore_broken_pipes();
      return ::write(fds[1], "x", 1) == -1 && errno == EPIPE ? 0 : 2;
    });
  };
  EXPECT_EQ(write_to_gone_reader(true), 0);
  // Without it the signal ends the process: the check above means something.
  EXPECT_EQ(write_to_gone_reader(false), 128 + SIGPIPE);
}

}  // namespace
