#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/descriptor.h"

extern char** environ;

namespace platform {

namespace {

struct Pipe {
  Descriptor read_end;
  Descriptor write_end;
};

Result<Pipe, OsError> make_pipe() {
  int fds[2];
  // Close-on-exec, so that children started at the same time from other threads do not hold
  // our ends open; the child's own copies are made by dup2, which clears the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return unexpected(last_os_error());
  return Pipe{Descriptor(fds[0]), Descriptor(fds[1])};
}

class FileActions {
 public:
  FileActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ::posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// Connects the child's descriptor target_fd as the mode asks. For Capture, the parent's end of
// a new pipe is put in parent_end.
int plan_stream(FileActions& actions, Stdio mode, int target_fd, Descriptor& parent_end,
                Descriptor& child_end) {
  switch (mode) {
    case Stdio::Inherit:
      return 0;
    case Stdio::Discard:
      return ::posix_spawn_file_actions_addopen(actions.get(), target_fd, "/dev/null",
                                                target_fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    case Stdio::Close:
      return ::posix_spawn_file_actions_addclose(actions.get(), target_fd);
    case Stdio::Capture: {
      auto pipe = make_pipe();
      if (!pipe) return pipe.error().code;
      if (target_fd == STDIN_FILENO) {
        child_end = std::move(pipe->read_end);
        parent_end = std::move(pipe->write_end);
      } else {
        child_end = std::move(pipe->write_end);
        parent_end = std::move(pipe->read_end);
      }
      return ::posix_spawn_file_actions_adddup2(actions.get(), child_end.get(), target_fd);
    }
  }
  return EINVAL;
}

// Waits for the child, retrying when a signal interrupts the wait.
Result<int, OsError> wait_for_pid(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return unexpected(last_os_error());
  }
  return status;
}

// A released child is reaped by a thread of its own, which only ever waits for that one pid,
// so it cannot take the exit status of a child that someone else is waiting for.
void reap_in_background(pid_t pid) {
  std::thread([pid] { (void)wait_for_pid(pid); }).detach();
}

// Writes to a pipe whose reader may have gone, without the process-wide SIGPIPE killing us:
// the signal is blocked on this thread and a pending one is consumed before unblocking.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&pipe_set_);
    sigaddset(&pipe_set_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_set_, &old_);
  }
  ~SigpipeBlock() {
    if (!was_pending_) {
      const timespec zero{0, 0};
      while (sigtimedwait(&pipe_set_, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

 private:
  sigset_t pipe_set_;
  sigset_t old_;
  bool was_pending_ = false;
};

// The system takes each of these as a C string and would end it at the first NUL, starting
// another program or passing a shorter argument than the caller gave.
bool holds_nul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

bool command_holds_nul(const Command& command) {
  if (holds_nul(command.program)) return true;
  for (const std::string& arg : command.args)
    if (holds_nul(arg)) return true;
  return command.working_directory && holds_nul(command.working_directory->native());
}

ExitStatus decode_status(int status) {
  ExitStatus exit;
  if (WIFEXITED(status)) exit.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) exit.signal = WTERMSIG(status);
  return exit;
}

}  // namespace

Result<Child, OsError> Child::start(const Command& command) {
  if (command.program.empty()) return unexpected(os_error(ENOENT));
  if (command_holds_nul(command)) return unexpected(os_error(EINVAL));

  FileActions actions;
  Descriptor parent_in, parent_out, parent_err;
  Descriptor child_in, child_out, child_err;
  if (int error = plan_stream(actions, command.stdin_mode, STDIN_FILENO, parent_in, child_in)) {
    return unexpected(os_error(error));
  }
  if (int error = plan_stream(actions, command.stdout_mode, STDOUT_FILENO, parent_out, child_out)) {
    return unexpected(os_error(error));
  }
  if (int error = plan_stream(actions, command.stderr_mode, STDERR_FILENO, parent_err, child_err)) {
    return unexpected(os_error(error));
  }
  if (command.working_directory) {
    if (int error =
            ::posix_spawn_file_actions_addchdir_np(actions.get(), command.working_directory->c_str())) {
      return unexpected(os_error(error));
    }
  }

  // The child starts with default signal dispositions and an empty mask, whatever this process
  // (or the toolkit) has set for itself.
  SpawnAttributes attributes;
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  ::posix_spawnattr_setsigdefault(attributes.get(), &all);
  ::posix_spawnattr_setsigmask(attributes.get(), &none);
  ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  argv.reserve(command.args.size() + 2);
  argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const std::string& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawnp searches PATH only for names without '/', as execvp does; glibc reports a
  // failed exec as the spawn's own error rather than as a child that exits 127.
  int error =
      ::posix_spawnp(&pid, command.program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
  if (error != 0) return unexpected(os_error(error));

  Pipes pipes{std::move(parent_in), std::move(parent_out), std::move(parent_err)};
  std::string input = command.stdin_mode == Stdio::Capture ? command.input : std::string();
  return Child(pid, std::move(pipes), std::move(input));
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), pipes_(std::move(other.pipes_)), input_(std::move(other.input_)) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, -1);
    pipes_ = std::move(other.pipes_);
    input_ = std::move(other.input_);
  }
  return *this;
}

Child::~Child() {
  release();
}

void Child::close_pipes() {
  pipes_ = Pipes{};
}

void Child::release() {
  close_pipes();
  if (pid_ > 0) reap_in_background(static_cast<pid_t>(std::exchange(pid_, -1)));
}

Result<void, OsError> Child::kill() {
  if (pid_ <= 0) return unexpected(os_error(ESRCH));
  if (::kill(static_cast<pid_t>(pid_), SIGKILL) != 0) return unexpected(last_os_error());
  return {};
}

Result<ProcessOutput, OsError> Child::wait() {
  if (pid_ <= 0) return unexpected(os_error(ECHILD));
  ProcessOutput output;
  std::size_t written = 0;
  Descriptor& in = pipes_.stdin_fd;
  Descriptor& out = pipes_.stdout_fd;
  Descriptor& err = pipes_.stderr_fd;
  if (input_.empty()) in.reset();
  if (in.valid()) ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) | O_NONBLOCK);

  std::optional<SigpipeBlock> sigpipe;
  if (in.valid()) sigpipe.emplace();

  OsError failure;
  bool failed = false;
  char buffer[65536];
  while (in.valid() || out.valid() || err.valid()) {
    pollfd fds[3];
    nfds_t count = 0;
    if (in.valid()) fds[count++] = {in.get(), POLLOUT, 0};
    if (out.valid()) fds[count++] = {out.get(), POLLIN, 0};
    if (err.valid()) fds[count++] = {err.get(), POLLIN, 0};
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      failure = last_os_error();
      failed = true;
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      const int fd = fds[i].fd;
      if (fd == in.get()) {
        ssize_t n = ::write(fd, input_.data() + written, input_.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        // A reader that has gone (EPIPE) just gets no more input.
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input_.size()) in.reset();
        continue;
      }
      Descriptor& pipe = fd == out.get() ? out : err;
      std::string& sink = &pipe == &out ? output.stdout_text : output.stderr_text;
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        sink.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        pipe.reset();
      }
    }
  }
  sigpipe.reset();
  close_pipes();

  pid_t pid = static_cast<pid_t>(std::exchange(pid_, -1));
  if (failed) {
    reap_in_background(pid);
    return unexpected(failure);
  }
  auto status = wait_for_pid(pid);
  if (!status) return unexpected(status.error());
  output.status = decode_status(*status);
  return output;
}

Result<ProcessOutput, OsError> run(const Command& command) {
  auto child = Child::start(command);
  if (!child) return unexpected(child.error());
  return child->wait();
}

Result<std::int64_t, OsError> start_detached(const Command& command) {
  auto child = Child::start(command);
  if (!child) return unexpected(child.error());
  std::int64_t pid = child->id();
  child->release();
  return pid;
}

Result<std::filesystem::path, OsError> current_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return unexpected(os_error(error.value()));
  return path;
}

}  // namespace platform
