#pragma once

// Calls of this folder's commands through the edition's command table, so the tests reach
// each arm the way a page does (arguments read in the arm, tasks on the runtime).

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "main/dispatcher.h"
#include "webshell/testing/fake_shell.h"

namespace windows::test {

// Invokes the command from `window` as the framework would and waits for the answer.
inline webshell::Answer invoke(const std::shared_ptr<webshell::testing::FakeApp>& app,
                               const std::shared_ptr<webshell::Window>& window, const std::string& command,
                               webshell::Payload payload = nlohmann::json::object()) {
  return webshell::testing::invoke(&shell::invoke_dispatcher, app, window, command, std::move(payload));
}

}  // namespace windows::test
