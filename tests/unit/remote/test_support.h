#pragma once

// Fixtures for the engine tests: a scratch folder, environment overrides that are undone, and
// recording stand-ins for the engine and for powershell.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/environment.h"

namespace remote::test {

namespace fs = std::filesystem;

// A fresh folder, removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "remote-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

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

inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// An executable shell script at `path` that appends its arguments to `record` (each call
// starts with a \001 field, every argument ends with a NUL byte), prints `output` and exits
// with `code`.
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
  fs::permissions(path, fs::perms::owner_all);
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

}  // namespace remote::test
