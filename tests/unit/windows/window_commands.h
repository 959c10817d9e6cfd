#pragma once

// The commands of this folder in a dispatcher table of their own, so the tests reach each arm
// the way a page does (arguments read in the arm, tasks on the runtime) without the rest of
// the edition's commands.

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "main/dispatcher.h"
#include "main/open_window.h"
#include "main/speech.h"
#include "main/window_control.h"
#include "webshell/testing/fake_shell.h"

namespace shell::test {

inline constexpr std::array<CommandEntry, 6> kWindowCommands = {{
    {"tts_stop", Runs::sync, &tts_stop},
    {"tts_speak", Runs::sync, &tts_speak},
    {"tts_available", Runs::sync, &tts_available},
    {"velto_window_ctl", Runs::task, &velto_window_ctl},
    {"velto_open_window", Runs::task, &velto_open_window},
    {"velto_open_app_window", Runs::sync, &velto_open_app_window},
}};

inline const CommandTable& window_commands() {
  static const CommandTable table(kWindowCommands);
  return table;
}

// Invokes the command from `window` as the framework would and waits for the answer.
inline webshell::Answer invoke(const std::shared_ptr<webshell::testing::FakeApp>& app,
                               const std::shared_ptr<webshell::Window>& window, const std::string& command,
                               webshell::Payload payload = nlohmann::json::object()) {
  const long holders = app.use_count();
  auto answer =
      webshell::testing::invoke([](webshell::InvokeRequest& r) { return window_commands().dispatch(r); }, app,
                                window, command, std::move(payload));
  // A task answers before its worker lets go of the request, and with it of the app. Were the
  // worker the last holder, it would destroy the runtime it runs on; so wait for it here.
  for (int i = 0; i < 1000 && app.use_count() > holders; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return answer;
}

}  // namespace shell::test
