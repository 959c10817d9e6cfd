/*
 * Prepares a private sign-in world for each test by steering the code through environment
 * variables and a fake app. SetUp sets the variables before it registers the sign-out state, and
 * the helpers then plant marker and lock files in that directory. Commands pass through the real
 * dispatcher, and captured error output is reduced to the sign-in lines.
 */
#include "signin_shell_fixture.h"

#include <sstream>

#include "main/dispatcher.h"
#include "panel/panel_address.h"
#include "platform/environment.h"
#include "signin/signout_watch.h"

namespace signin_shell_test {

void SigninShellTest::SetUp() {
  dir = scratch.path() / "signin";
  platform::set_env("VELTO_SIGNIN_DIR", dir.string());
  set_switch(std::nullopt);
  signin::manage_signin_state(app->state());
  // Fetches the state registered by the line above, so the order matters; tests then share that
  // object with the app.
  seen = app->state().get<signin::SeenSignOut>();
  main = app->add_window("main", std::string(panel::PANEL_URL));
}

void SigninShellTest::TearDown() {
  platform::unset_env("VELTO_SIGNIN_DIR");
  set_switch(std::nullopt);
}

void SigninShellTest::set_switch(const std::optional<std::string>& value) {
  if (value) {
    platform::set_env("VELTO_SHARED_SIGNIN", *value);
  } else {
    platform::unset_env("VELTO_SHARED_SIGNIN");
  }
}

void SigninShellTest::write_marker(const std::string& text) const {
  test_support::write_text(dir / "signed-out-at", text);
}

void SigninShellTest::hold_lock() const {
  test_support::write_text(lock_path(), "1\n");
}

webshell::Answer SigninShellTest::call(const std::shared_ptr<webshell::testing::FakeWindow>& window,
                                       const std::string& command, nlohmann::json args) const {
  return webshell::testing::invoke(&shell::invoke_dispatcher, app, window, command, std::move(args));
}

std::vector<std::string> SigninShellTest::signin_lines(const std::string& captured) {
  constexpr std::string_view kPrefix = "[velto-signin] ";
  std::vector<std::string> lines;
  std::istringstream in(captured);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(kPrefix, 0) == 0) lines.push_back(line.substr(kPrefix.size()));
  return lines;
}

}  // namespace signin_shell_test
