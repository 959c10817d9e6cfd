#pragma once

// Calls of this folder's commands through the edition's command table, so the tests reach
// each arm the way a page does (arguments read in the arm, tasks on the runtime).

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "main/dispatcher.h"
#include "webshell/testing/fake_shell.h"

namespace windows::test {

// Invokes the command from `window` as the framework would and waits for the answer.
inline webshell::Answer invoke(const std::shared_ptr<webshell::testing::FakeApp>& app,
                               const std::shared_ptr<webshell::Window>& window, const std::string& command,
                               webshell::Payload payload = nlohmann::json::object()) {
  const long holders = app.use_count();
  auto answer =
      webshell::testing::invoke(&shell::invoke_dispatcher, app, window, command, std::move(payload));
  // A task answers before its worker lets go of the request, and with it of the app. Were the
  // worker the last holder, it would destroy the runtime it runs on; so wait for it here.
  for (int i = 0; i < 1000 && app.use_count() > holders; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return answer;
}

}  // namespace windows::test
