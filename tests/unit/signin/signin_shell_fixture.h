#pragma once

// A scratch shared sign-in directory (VELTO_SIGNIN_DIR), the shell's switch reset to on, and a
// fake app with its sign-out state (stamp 0) and a main window on the panel address.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "scratch_files.h"
#include "signin/signout_watch.h"
#include "webshell/invoke.h"
#include "webshell/testing/fake_shell.h"

namespace signin_shell_test {

class SigninShellTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // VELTO_SHARED_SIGNIN: none removes it.
  static void set_switch(const std::optional<std::string>& value);
  // Writes "signed-out-at" with the text (creating the directory).
  void write_marker(const std::string& text) const;
  // A fresh "device.lock" as a live holder in another process would leave it.
  void hold_lock() const;
  [[nodiscard]] std::filesystem::path lock_path() const { return dir / "device.lock"; }

  // The command through the edition's dispatcher, as a page in the window calls it.
  [[nodiscard]] webshell::Answer call(const std::shared_ptr<webshell::testing::FakeWindow>& window,
                                      const std::string& command,
                                      nlohmann::json args = nlohmann::json::object()) const;

  // The "[velto-signin] " lines written to standard error while `run` ran, without the prefix.
  template <class F>
  static std::vector<std::string> signin_lines_of(F&& run) {
    testing::internal::CaptureStderr();
    run();
    return signin_lines(testing::internal::GetCapturedStderr());
  }
  [[nodiscard]] static std::vector<std::string> signin_lines(const std::string& captured);

  test_support::ScratchFolder scratch;
  std::filesystem::path dir;  // the sign-in directory, not created up front
  std::shared_ptr<webshell::testing::FakeApp> app = std::make_shared<webshell::testing::FakeApp>();
  std::shared_ptr<webshell::testing::FakeWindow> main;
  std::shared_ptr<signin::SeenSignOut> seen;  // the app's, registered in SetUp
};

}  // namespace signin_shell_test
