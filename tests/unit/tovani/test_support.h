#pragma once

// Small fixtures for the download command tests: a scratch folder, environment overrides that
// are undone afterwards, recording stand-ins for the Windows programs, and direct calls of the
// command arms with the headless application double.

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/environment.h"
#include "webshell/invoke.h"
#include "webshell/testing/fake_shell.h"

namespace tovani::test {

namespace fs = std::filesystem;

// A fresh folder, removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "tovani-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value)
      : name_(std::move(name)), old_(platform::get_env(name_)) {
    platform::set_env(name_, value);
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
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Writes executable shell scripts into a bin folder that is put first on PATH. Each stand-in
// records its arguments (one call after another), prints a chosen output and exits with a
// chosen code.
class StandIns {
 public:
  explicit StandIns(const fs::path& root) : bin_(root / "bin"), records_(root / "records") {
    fs::create_directories(bin_);
    fs::create_directories(records_);
  }

  // PATH holding only the stand-ins (plus the system folders when keep_system is set).
  [[nodiscard]] std::string path_variable(bool keep_system = true) const {
    return keep_system ? bin_.string() + ":/usr/bin:/bin" : bin_.string();
  }
  [[nodiscard]] const fs::path& bin() const { return bin_; }

  // The program `name` that records its calls, writes `stdout_bytes` and exits with `code`.
  void add(const std::string& name, int code = 0, const std::string& stdout_bytes = "") {
    const fs::path output = records_ / (name + ".out");
    write_text(output, stdout_bytes);
    // The call is gathered first and appended in one write, so calls of programs that run at
    // the same time do not interleave.
    const std::string record = record_of(name).string();
    write_script(bin_ / name,
                 "#!/bin/sh\nPATH=\"$PATH:/usr/bin:/bin\"\n"
                 "call=$(mktemp)\n"
                 "printf '\\001\\000' > \"$call\"\n"
                 "for a in \"$@\"; do printf '%s\\000' \"$a\" >> \"$call\"; done\n"
                 "cat \"$call\" >> '" +
                     record +
                     "'\n"
                     "rm -f \"$call\"\n"
                     "cat '" +
                     output.string() +
                     "'\n"
                     "exit " +
                     std::to_string(code) + "\n");
  }

  // Every recorded call of `name`, each as its argument list.
  [[nodiscard]] std::vector<std::vector<std::string>> calls(const std::string& name) const {
    std::vector<std::vector<std::string>> calls;
    const std::string record = read_text(record_of(name));
    std::size_t at = 0;
    while (at < record.size()) {
      const std::size_t end = record.find('\0', at);
      if (end == std::string::npos) break;
      std::string field = record.substr(at, end - at);
      at = end + 1;
      if (field == "\001")
        calls.emplace_back();
      else if (!calls.empty())
        calls.back().push_back(std::move(field));
    }
    return calls;
  }

  // Waits until `name` has been called `count` times (for programs that are left running).
  [[nodiscard]] bool wait_for_calls(const std::string& name, std::size_t count) const {
    for (int i = 0; i < 500; ++i) {
      if (calls(name).size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  static void write_script(const fs::path& path, const std::string& text) {
    write_text(path, text);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  }

 private:
  [[nodiscard]] fs::path record_of(const std::string& name) const { return records_ / (name + ".calls"); }

  fs::path bin_;
  fs::path records_;
};

using Arm = std::function<webshell::Answer(webshell::InvokeRequest&)>;

// Calls an arm as the dispatcher does, with the arguments as the page sent them.
inline webshell::Answer call(const Arm& arm, const std::shared_ptr<webshell::testing::FakeApp>& app,
                             nlohmann::json arguments = nlohmann::json::object(),
                             std::string command = "test") {
  webshell::InvokeRequest request{
      .command = std::move(command),
      .payload = std::move(arguments),
      .window = app->get_window("main"),
      .app = app,
      .acl = {},
      .responder = {},
  };
  return arm(request);
}

// The standard base64 text of the bytes.
inline std::string encode_base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned bits = static_cast<unsigned char>(bytes[i]) << 16 |
                          static_cast<unsigned char>(bytes[i + 1]) << 8 |
                          static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(bits >> shift) & 63];
  }
  if (i + 1 == bytes.size()) {
    const unsigned bits = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[(bits >> 18) & 63];
    out += kAlphabet[(bits >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const unsigned bits =
        static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(bits >> 18) & 63];
    out += kAlphabet[(bits >> 12) & 63];
    out += kAlphabet[(bits >> 6) & 63];
    out += '=';
  }
  return out;
}

}  // namespace tovani::test
