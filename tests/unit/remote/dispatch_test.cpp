// The remote-desktop commands through the shell's own dispatcher: all four are served as tasks
// and answer for this edition.

#include <gtest/gtest.h>

#include "main/dispatcher.h"
#include "unit_support.h"
#include "webshell/testing/fake_shell.h"

namespace remote {
namespace {

using test_support::kPanelHost;

using nlohmann::json;

struct DispatchCase {
  const char* label;
  const char* command;
  json arguments;
  std::string error;
};

class RemoteDispatchTest : public testing::TestWithParam<DispatchCase> {};

TEST_P(RemoteDispatchTest, AnswersThisEdition) {
  const DispatchCase& c = GetParam();
  const shell::CommandEntry* entry = shell::command_table().find(c.command);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->runs, shell::Runs::task);
  auto app = std::make_shared<webshell::testing::FakeApp>();
  auto main = app->add_window("main", "https://" + kPanelHost + "/app/typing");
  auto answer = webshell::testing::invoke(shell::invoke_dispatcher, app, main, c.command, c.arguments);
  ASSERT_FALSE(answer) << answer->dump();
  EXPECT_EQ(answer.error(), c.error);
}

const std::string kGate = "not the remote-desktop app";

const DispatchCase kDispatchCases[] = {
    {"info", "velto_rd_info", json::object(), kGate},
    {"start", "velto_rd_start", json::object(), kGate},
    {"new_password", "velto_rd_new_password", json::object(), kGate},
    {"set_password", "velto_rd_set_password", {{"password", "a good password"}}, kGate},
    {"set_password_breaking_the_rule", "velto_rd_set_password", {{"password", "it's"}}, kGate},
    {"set_password_missing", "velto_rd_set_password", json::object(),
     "invalid args `password` for command `velto_rd_set_password`: missing required key"},
    {"set_password_null",
     "velto_rd_set_password",
     {{"password", nullptr}},
     "invalid args `password` for command `velto_rd_set_password`: expected a string"},
};

INSTANTIATE_TEST_SUITE_P(Commands, RemoteDispatchTest, testing::ValuesIn(kDispatchCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace remote
