// Writing a whole buffer: through a pipe that takes a little at a time while signals interrupt
// the writer, and the errors that end a write early.

#include "platform/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <string>
#include <thread>

#include "platform/descriptor.h"

namespace platform {
namespace {

struct Pipe {
  Descriptor read_end;
  Descriptor write_end;
};

// A pipe that holds as little as the system allows, so that a large write is taken in parts.
Pipe small_pipe(int flags = 0) {
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC | flags), 0);
  Pipe pipe{Descriptor(fds[0]), Descriptor(fds[1])};
  EXPECT_GT(::fcntl(pipe.write_end.get(), F_SETPIPE_SZ, 4096), 0);
  return pipe;
}

std::size_t capacity(const Pipe& pipe) {
  return static_cast<std::size_t>(::fcntl(pipe.write_end.get(), F_GETPIPE_SZ));
}

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

std::string read_exactly(int fd, std::size_t size) {
  std::string got;
  char buffer[4096];
  while (got.size() < size) {
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, size - got.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// Replaces a signal's handling for the lifetime of the object.
class ScopedSignal {
 public:
  ScopedSignal(int signal, void (*handler)(int)) : signal_(signal) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: the signal must break into a blocked write.
    action.sa_flags = 0;
    ::sigaction(signal_, &action, &old_);
  }
  ~ScopedSignal() { ::sigaction(signal_, &old_, nullptr); }
  ScopedSignal(const ScopedSignal&) = delete;
  ScopedSignal& operator=(const ScopedSignal&) = delete;

 private:
  int signal_;
  struct sigaction old_ {};
};

std::atomic<int> interruptions{0};

void count_interruption(int) {
  interruptions.fetch_add(1);
}

// Whether the thread is asleep in the kernel, which for the writer means blocked in write.
bool asleep(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t name_end = line.rfind(')');
  return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'S';
}

TEST(WriteAllTest, GoesOnAfterInterruptionsAndShortWrites) {
  const ScopedSignal handler(SIGUSR1, count_interruption);
  interruptions = 0;
  Pipe pipe = small_pipe();
  // Full before the writer starts, so its first write is interrupted before any byte is taken
  // (EINTR); later ones have taken a part (a short write).
  const std::string filler(capacity(pipe), 'f');
  ASSERT_TRUE(write_all(pipe.write_end.get(), filler));
  const std::string payload = pattern(64 * 1024);

  std::atomic<pid_t> writer_tid{0};
  std::atomic<bool> done{false};
  Result<void, OsError> result;
  std::thread writer([&] {
    writer_tid = ::gettid();
    result = write_all(pipe.write_end.get(), payload);
    // The reader sees the end even when the write stopped early.
    pipe.write_end.reset();
    done = true;
  });
  while (writer_tid == 0) std::this_thread::yield();

  std::string got;
  int sent = 0;
  while (got.size() < filler.size() + payload.size()) {
    while (!done && !asleep(writer_tid)) std::this_thread::yield();
    if (!done) {
      const int before = interruptions.load();
      ::pthread_kill(writer.native_handle(), SIGUSR1);
      ++sent;
      while (interruptions.load() == before && !done) std::this_thread::yield();
    }
    const std::size_t left = filler.size() + payload.size() - got.size();
    const std::string chunk = read_exactly(pipe.read_end.get(), std::min<std::size_t>(3000, left));
    if (chunk.empty()) break;
    got += chunk;
  }
  writer.join();

  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(got, filler + payload);
  // The writer was broken into many times, or the test showed nothing.
  EXPECT_GT(sent, 10);
}

TEST(WriteAllTest, FullNonBlockingPipeFailsAfterWritingWhatFits) {
  Pipe pipe = small_pipe(O_NONBLOCK);
  const std::size_t fits = capacity(pipe);
  const std::string payload = pattern(3 * fits);
  const auto written = write_all(pipe.write_end.get(), payload);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text(), "Resource temporarily unavailable (os error 11)");
  pipe.write_end.reset();
  EXPECT_EQ(read_exactly(pipe.read_end.get(), payload.size()), payload.substr(0, fits));
}

TEST(WriteAllTest, GoneReaderAndBadDescriptorAreErrors) {
  // Only the error is wanted here, not the signal that would end the test program.
  const ScopedSignal ignore_broken_pipe(SIGPIPE, SIG_IGN);
  Pipe pipe = small_pipe();
  pipe.read_end.reset();
  const auto broken = write_all(pipe.write_end.get(), "x");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().text(), "Broken pipe (os error 32)");

  const auto bad = write_all(-1, "x");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().text(), "Bad file descriptor (os error 9)");
}

TEST(WriteAllTest, NothingToWriteTouchesNoDescriptor) {
  EXPECT_TRUE(write_all(-1, ""));
}

}  // namespace
}  // namespace platform
