// The remote-desktop commands from the panel page in the real shell. This edition is the typing
// tutor, so each refuses, even with an engine installed and powershell on PATH, and neither is
// started; a missing password is still the argument error.

#include <gtest/gtest.h>

#include <string>

#include "shell_harness.h"

namespace {

using namespace std::chrono_literals;
using harness::ShellProcess;
using harness::StandIn;
using harness::StandInProgram;
using nlohmann::json;
using test_support::ScratchFolder;

constexpr std::string_view kPanelScript = R"js(shellReady().then(async () => {
  const results = {};
  results.info = await call("velto_rd_info", {});
  results.start = await call("velto_rd_start", {});
  results.new_password = await call("velto_rd_new_password", {});
  results.set_password = await call("velto_rd_set_password", { password: "a good password" });
  results.bad_password = await call("velto_rd_set_password", { password: "it's" });
  results.no_password = await call("velto_rd_set_password", {});
  results.number_password = await call("velto_rd_set_password", { password: 12345678 });
  // All at once: each is a task of its own.
  results.together = await Promise.all(["velto_rd_info", "velto_rd_start", "velto_rd_new_password"]
      .map((cmd) => call(cmd, {})));
  await report({ page: "panel", results });
});
)js";

const std::string kPanelPage = "<!doctype html><html><head><meta charset=utf-8><script>" +
                               std::string(harness::kPageHelpers) + std::string(kPanelScript) +
                               "</script></head><body></body></html>";

class RemoteCommandsTest : public testing::Test {
 protected:
  harness::X11 x11;
  ScratchFolder root, bin, program_files;
  StandInProgram reg{bin.path(), "reg", StandInProgram::Behaviour{.exit_code = 1}};
  StandInProgram powershell{bin.path(), "powershell"};
  StandInProgram engine{program_files.path() / "VeltoRemoteDesktop", "VeltoRemoteDesktop.exe",
                        StandInProgram::Behaviour{.stdout_text = "{\"service\":true,\"id\":\"1\"}\n"}};
  StandIn standin{{.docroot = root.path() / "www"}};
};

TEST_F(RemoteCommandsTest, PanelPageIsToldThisIsNotTheRemoteDesktopApp) {
  ASSERT_TRUE(x11.connected()) << "no display: run under tests/env/session";
  standin.put_file(harness::panel_host(), "app/typing", kPanelPage);
  auto started = standin.start();
  ASSERT_TRUE(started) << started.error();
  ShellProcess shell({.args = {},
                      .env = {{"VELTO_SHARED_SIGNIN", "0"},
                              {"ProgramFiles", program_files.path().string()},
                              {"ProgramW6432", program_files.path().string()}},
                      .unset = {},
                      .path_prefix = bin.path()});
  auto launched = shell.start();
  ASSERT_TRUE(launched) << launched.error();

  auto report = standin.wait_for_report([](const json& r) { return r.value("page", "") == "panel"; }, 90s);
  ASSERT_TRUE(report) << "the panel page never reported";
  const json& r = (*report)["results"];
  const json refused = {{"ok", false}, {"error", "not the remote-desktop app"}};
  EXPECT_EQ(r["info"], refused);
  EXPECT_EQ(r["start"], refused);
  EXPECT_EQ(r["new_password"], refused);
  EXPECT_EQ(r["set_password"], refused);
  EXPECT_EQ(r["bad_password"], refused);
  EXPECT_EQ(
      r["no_password"],
      json({{"ok", false},
            {"error", "invalid args `password` for command `velto_rd_set_password`: missing required key"}}));
  EXPECT_EQ(
      r["number_password"],
      json({{"ok", false},
            {"error", "invalid args `password` for command `velto_rd_set_password`: expected a string"}}));
  EXPECT_EQ(r["together"], json({refused, refused, refused}));

  EXPECT_EQ(engine.calls(), std::vector<std::vector<std::string>>{});
  EXPECT_EQ(powershell.calls(), std::vector<std::vector<std::string>>{});
}

}  // namespace
