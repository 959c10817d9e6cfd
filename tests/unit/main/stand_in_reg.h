#pragma once

// A stand-in `reg` on PATH for the tests: each call N answers with the file answer-N of its
// folder and records its arguments, NUL-separated, in args-N.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "scratch_files.h"

class StandInReg {
 public:
  StandInReg() {
    test_support::write_text(dir_ / "reg",
                             "#!/bin/bash\n"
                             "dir=${0%/*}\n"
                             "n=1; while [ -e \"$dir/args-$n\" ]; do n=$((n + 1)); done\n"
                             "printf '%s\\0' \"$@\" > \"$dir/args-$n\"\n"
                             "[ -e \"$dir/answer-$n\" ] && cat \"$dir/answer-$n\"\n"
                             "exit 1\n");
    std::filesystem::permissions(dir_ / "reg", std::filesystem::perms::owner_all);
    saved_path_ = platform::get_env("PATH");
    platform::set_env("PATH", dir_.string() + ":/usr/bin:/bin");
  }
  ~StandInReg() {
    if (saved_path_) platform::set_env("PATH", *saved_path_);
  }
  StandInReg(const StandInReg&) = delete;
  StandInReg& operator=(const StandInReg&) = delete;

  // What the N-th call prints on standard output.
  void answer(int call, const std::string& output) {
    test_support::write_text(dir_ / ("answer-" + std::to_string(call)), output);
  }
  // Takes `reg` off PATH.
  void remove() { std::filesystem::remove(dir_ / "reg"); }

  // The arguments of each call, in order.
  [[nodiscard]] std::vector<std::vector<std::string>> calls() const {
    std::vector<std::vector<std::string>> calls;
    for (int n = 1;; ++n) {
      std::ifstream in(dir_ / ("args-" + std::to_string(n)), std::ios::binary);
      if (!in) break;
      std::vector<std::string> args;
      for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
      calls.push_back(args);
    }
    return calls;
  }

 private:
  test_support::ScratchFolder scratch_;
  const std::filesystem::path& dir_ = scratch_.path();
  std::optional<std::string> saved_path_;
};
