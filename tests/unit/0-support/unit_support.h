#pragma once

// Fixtures the unit tests of several areas share: the scratch files, environment overrides that
// are undone afterwards, and recording stand-in programs for PATH.
//
//   test_support::ScratchFolder scratch;
//   test_support::StandIns programs(scratch.path());
//   programs.add("powershell", 0, "[]");
//   test_support::ScopedEnv path("PATH", programs.path_variable());

#include <velto/edition.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/environment.h"
#include "scratch_files.h"

namespace test_support {

namespace fs = std::filesystem;

// The hosts of the edition's origins, so that addresses in tests hold in every edition.
inline std::string host_of(std::string_view origin) {
  return std::string(origin.substr(origin.find("://") + 3));
}
inline const std::string kPanelHost = host_of(velto::edition::kWebOrigin);
inline const std::string kOtherAppHost = host_of(velto::edition::kOtherAppOrigin);

// Sets (or, with no value, removes) an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value)
      : name_(std::move(name)), old_(platform::get_env(name_)) {
    if (value)
      platform::set_env(name_, *value);
    else
      platform::unset_env(name_);
  }
  ~ScopedEnv() {
    if (old_)
      platform::set_env(name_, *old_);
    else
      platform::unset_env(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// An executable shell script at `path` that appends its arguments to `record` (each call
// starts with a \001 field, every argument ends with a NUL byte), prints `output` and exits
// with `code`. A call is gathered first and appended in one write, so calls of programs that
// run at the same time do not interleave.
inline void write_recording_program(const fs::path& path, const fs::path& record, const std::string& output,
                                    int code = 0) {
  const fs::path output_file = record.string() + ".stdout";
  write_text(output_file, output);
  write_text(path,
             "#!/bin/sh\n"
             "PATH=\"$PATH:/usr/bin:/bin\"\n"
             "call=$(mktemp)\n"
             "printf '\\001\\000' > \"$call\"\n"
             "for a in \"$@\"; do printf '%s\\000' \"$a\" >> \"$call\"; done\n"
             "cat \"$call\" >> '" +
                 record.string() +
                 "'\n"
                 "rm -f \"$call\"\n"
                 "cat '" +
                 output_file.string() + "'\nexit " + std::to_string(code) + "\n");
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// Every call recorded in `record`, each as its argument list.
inline std::vector<std::vector<std::string>> recorded_calls(const fs::path& record) {
  std::vector<std::vector<std::string>> calls;
  const std::string text = read_text(record);
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\0', at);
    if (end == std::string::npos) break;
    std::string field = text.substr(at, end - at);
    at = end + 1;
    if (field == "\001")
      calls.emplace_back();
    else if (!calls.empty())
      calls.back().push_back(std::move(field));
  }
  return calls;
}

// Recording stand-in programs in a bin folder meant to go first on PATH.
class StandIns {
 public:
  explicit StandIns(const fs::path& root) : bin_(root / "bin"), records_(root / "records") {
    fs::create_directories(bin_);
    fs::create_directories(records_);
  }

  // PATH holding the stand-ins, then (when keep_system is set) the system folders.
  [[nodiscard]] std::string path_variable(bool keep_system = true) const {
    return keep_system ? bin_.string() + ":/usr/bin:/bin" : bin_.string();
  }
  [[nodiscard]] const fs::path& bin() const { return bin_; }

  // The program `name` that records its calls, writes `stdout_bytes` and exits with `code`.
  void add(const std::string& name, int code = 0, const std::string& stdout_bytes = "") {
    write_recording_program(bin_ / name, record_of(name), stdout_bytes, code);
  }

  // Every recorded call of `name`, each as its argument list.
  [[nodiscard]] std::vector<std::vector<std::string>> calls(const std::string& name) const {
    return recorded_calls(record_of(name));
  }

  // Waits until `name` has been called `count` times (for programs that are left running).
  [[nodiscard]] bool wait_for_calls(const std::string& name, std::size_t count) const {
    for (int i = 0; i < 500; ++i) {
      if (calls(name).size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Writes an executable script of the test's own.
  static void write_script(const fs::path& path, const std::string& text) {
    write_text(path, text);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  }

 private:
  [[nodiscard]] fs::path record_of(const std::string& name) const { return records_ / (name + ".calls"); }

  fs::path bin_;
  fs::path records_;
};

}  // namespace test_support
