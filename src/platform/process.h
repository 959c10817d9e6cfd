#pragma once

// Child processes: start a program by name (searched through PATH) or by path with an argument
// list, choose what each standard stream is connected to, then wait for it or let it go.
//
//   platform::Command command{.program = "powershell", .args = {"-NoProfile"},
//                             .stdout_mode = platform::Stdio::Capture};
//   auto output = platform::run(command);   // start and wait
//   if (!output) return output.error().text();

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/descriptor.h"
#include "platform/os_error.h"
#include "platform/result.h"

namespace platform {

// What a child's standard stream is connected to.
enum class Stdio {
  Inherit,  // this process's own stream
  Capture,  // a pipe: output is collected by wait(); for stdin, Command::input is written to it
  Discard,  // the null device
  Close,    // no stream at all (the descriptor is closed in the child)
};

// Whether the child gets a console window of its own. Only the Windows build honours this
// (CREATE_NO_WINDOW); elsewhere there are no console windows to suppress.
enum class Console { Default, NoWindow };

// Built with designated initializers; the optional members have initializers of their own (`{}`
// too), so that callers may leave them out without a warning.
struct Command {
  // A name without '/' is searched through PATH; anything else is a path.
  std::string program;
  // The arguments after the program name.
  std::vector<std::string> args;
  Stdio stdin_mode = Stdio::Inherit;
  Stdio stdout_mode = Stdio::Inherit;
  Stdio stderr_mode = Stdio::Inherit;
  // Written to the child's stdin when stdin_mode is Capture, then stdin is closed.
  std::string input{};
  Console console = Console::Default;
  // The child's working folder; none keeps this process's.
  std::optional<std::filesystem::path> working_directory{};
};

// How a child ended.
struct ExitStatus {
  // The exit code; none when the child was ended by a signal.
  std::optional<int> code;
  // The signal that ended the child, if one did.
  std::optional<int> signal;

  [[nodiscard]] bool success() const { return code && *code == 0; }
};

struct ProcessOutput {
  ExitStatus status;
  // What the child wrote to stdout and stderr when they were captured; empty otherwise.
  std::string stdout_text;
  std::string stderr_text;
};

// A started child. The owner either waits for it or releases it; a child that is neither
// waited for nor released is released when its handle is destroyed, so no child is ever left
// as a zombie and no destructor blocks.
class Child {
 public:
  // Starts the command. A program that cannot be found or executed is an error here (ENOENT
  // gives "No such file or directory (os error 2)"), not a child that exits 127. A program,
  // argument or working folder holding a NUL is refused with "Invalid argument (os error 22)"
  // rather than cut short.
  [[nodiscard]] static Result<Child, OsError> start(const Command& command);

  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  // The child's process id.
  [[nodiscard]] std::int64_t id() const { return pid_; }

  // Feeds the input, collects the captured output until both pipes close, and waits for the
  // child to end. The handle is spent afterwards.
  [[nodiscard]] Result<ProcessOutput, OsError> wait();

  // Lets the child run on without waiting; it is reaped in the background when it ends.
  void release();

  // Sends SIGKILL (TerminateProcess on Windows). The child must still be waited for or released.
  [[nodiscard]] Result<void, OsError> kill();

 private:
  // This process's ends of the captured streams; none for a stream that is not captured.
  struct Pipes {
    Descriptor stdin_fd;
    Descriptor stdout_fd;
    Descriptor stderr_fd;
  };
  Child(std::int64_t pid, Pipes pipes, std::string input)
      : pid_(pid), pipes_(std::move(pipes)), input_(std::move(input)) {}
  void close_pipes();

  std::int64_t pid_ = -1;
  Pipes pipes_;
  std::string input_;
};

// Starts the command and waits for it.
[[nodiscard]] Result<ProcessOutput, OsError> run(const Command& command);

// Starts the command and releases it at once; gives the child's process id.
[[nodiscard]] Result<std::int64_t, OsError> start_detached(const Command& command);

// The path of the running executable.
[[nodiscard]] Result<std::filesystem::path, OsError> current_executable();

}  // namespace platform
