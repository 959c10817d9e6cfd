#pragma once

// The sign-in flags of the command line: "--velto-signin-state" and "--velto-signout" answer
// with one line and end the process before any window exists.

#include <optional>
#include <string>
#include <vector>

namespace signin {

enum class SigninFlag { State, Signout };

// The flag to answer; State wins when both are given. Every item counts, the program name too.
[[nodiscard]] std::optional<SigninFlag> find_signin_flag(const std::vector<std::string>& args);

struct SigninCliOutcome {
  enum class Stream { Out, Err };
  Stream stream = Stream::Out;
  // One whole line, ending in "\n".
  std::string line;
  int exit_code = 0;
  // A diagnostic line for standard error, written before `line`; empty when there is none.
  std::string diagnostic;
};

// Runs the flag against the shared sign-in and gives the line to print and the exit code.
[[nodiscard]] SigninCliOutcome answer_signin_flag(SigninFlag flag);

// Returns only when neither flag is given; otherwise prints the line and ends the process.
void run_signin_cli(const std::vector<std::string>& args);

}  // namespace signin
