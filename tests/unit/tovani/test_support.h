#pragma once

// Fixtures for the download command tests: the shared ones (scratch folder, environment
// overrides, recording stand-ins for the Windows programs), direct calls of the command arms with
// the headless application double, and base64 text.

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

#include "unit_support.h"
#include "webshell/invoke.h"
#include "webshell/testing/fake_shell.h"

namespace tovani::test {

namespace fs = std::filesystem;

using test_support::read_text;
using test_support::ScopedEnv;
using test_support::ScratchFolder;
using test_support::StandIns;
using test_support::write_text;

using webshell::testing::Arm;

// Calls an arm on the main window, with the arguments as the page sent them.
inline webshell::Answer call(const Arm& arm, const std::shared_ptr<webshell::testing::FakeApp>& app,
                             nlohmann::json arguments = nlohmann::json::object(),
                             std::string command = "test") {
  return webshell::testing::call_arm(arm, app, app->get_window("main"), std::move(command),
                                     std::move(arguments));
}

// A pipeline's folder in the temporary folder: the name with this user's id appended.
inline fs::path user_folder(const fs::path& tmp, std::string_view name) {
  return tmp / (std::string(name) + "-" + std::to_string(::geteuid()));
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
