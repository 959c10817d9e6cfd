// The self-update road in the real shell: a panel page streams an update in chunks, hears one
// progress event per chunk, installs it through a stand-in cmd, and the shell then ends by
// itself with exit code 0.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "shell_harness.h"

namespace {

using namespace std::chrono_literals;
using harness::ShellProcess;
using harness::StandIn;
using harness::StandInProgram;
using harness::TempDir;
using nlohmann::json;

// The page drives the commands and reports what it saw at each step.
constexpr const char* kUpdatePage = R"(<!doctype html>
<html><body><script>
const report = (fact) => fetch("/__report", {method: "POST", body: JSON.stringify(fact)});
(async () => {
  const shell = window.__VELTO_SHELL__;
  try {
    const events = [];
    await shell.event.listen("velto://update-progress", (event) => {
      events.push({event: event.event, payload: event.payload});
    });
    const path = await shell.core.invoke("velto_update_begin", {filename: "../Brellix Setup.exe", total: 9});
    const answers = [];
    for (const data of ["QUJD", "REVG", "R0hJ"]) answers.push(await shell.core.invoke("velto_update_chunk", {data}));
    let refused = null;
    try { await shell.core.invoke("velto_update_chunk", {data: "QUJD-"}); } catch (error) { refused = String(error); }
    // Events travel apart from answers; give the last one time to land.
    for (let i = 0; i < 100 && events.length < 3; i++) await new Promise((done) => setTimeout(done, 50));
    await report({step: "chunks", path, answers, refused, events});

    const installed = await shell.core.invoke("velto_update_install");
    // The shell still serves commands until it ends.
    const cancelled = await shell.core.invoke("velto_tovani_cancel");
    await report({step: "installed", installed, cancelled});
  } catch (error) {
    await report({step: "error", error: String(error)});
  }
})();
</script></body></html>
)";

class UpdateEngineTest : public testing::Test {
 protected:
  void SetUp() override {
    standin.put_file(harness::panel_host(), "app/typing", kUpdatePage);
    auto started = standin.start();
    ASSERT_TRUE(started) << started.error();
  }

  std::optional<json> report(const std::string& step, std::chrono::milliseconds timeout = 60s) {
    return standin.wait_for_report(
        [&](const json& fact) { return fact.value("step", "") == step || fact.value("step", "") == "error"; },
        timeout);
  }

  TempDir root, bin, tmp;
  StandIn standin{{.docroot = root.path() / "www"}};
  StandInProgram reg{bin.path(), "reg", {.exit_code = 1}};
  StandInProgram cmd{bin.path(), "cmd"};
};

TEST_F(UpdateEngineTest, ProgressEventsThenInstallThenExit) {
  ShellProcess shell(
      {.env = {{"TMPDIR", tmp.path().string()}, {"VELTO_SHARED_SIGNIN", "0"}}, .path_prefix = bin.path()});
  auto started = shell.start();
  ASSERT_TRUE(started) << started.error();

  auto chunks = report("chunks");
  ASSERT_TRUE(chunks) << "the page never reported its chunks";
  ASSERT_EQ(chunks->value("step", ""), "chunks") << chunks->dump();
  const std::string path = (tmp.path() / "velto-update" / "BrellixSetup.exe").string();
  EXPECT_EQ((*chunks)["path"], path);
  EXPECT_EQ((*chunks)["answers"], json::array({3, 6, 9}));
  EXPECT_EQ((*chunks)["refused"], "bad base64");
  const json expected_events = json::array({
      {{"event", "velto://update-progress"}, {"payload", {{"received", 3}, {"total", 9}, {"percent", 33}}}},
      {{"event", "velto://update-progress"}, {"payload", {{"received", 6}, {"total", 9}, {"percent", 67}}}},
      {{"event", "velto://update-progress"}, {"payload", {{"received", 9}, {"total", 9}, {"percent", 100}}}},
  });
  EXPECT_EQ((*chunks)["events"], expected_events);
  EXPECT_EQ(harness::read_file(path), "ABCDEFGHI");

  auto installed = report("installed");
  ASSERT_TRUE(installed) << "the page never reported the install";
  ASSERT_EQ(installed->value("step", ""), "installed") << installed->dump();
  EXPECT_EQ((*installed)["installed"], path);
  EXPECT_EQ((*installed)["cancelled"], nullptr);

  // Started detached with the update flags; the file stays.
  ASSERT_TRUE(harness::wait_until([&] { return !cmd.calls().empty(); }, 10s));
  const std::vector<std::vector<std::string>> expected_calls = {
      {"/C", "start", "", path, "/S", "/UPDATE", "/R"}};
  EXPECT_EQ(cmd.calls(), expected_calls);

  auto code = shell.wait_exit(15s);
  ASSERT_TRUE(code) << "the shell did not end after the update started";
  EXPECT_EQ(*code, 0);
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(UpdateEngineTest, InstallerThatCannotStartKeepsTheShellRunning) {
  // cmd missing: the install fails and the page is told why.
  std::filesystem::remove(cmd.path());
  ShellProcess shell(
      {.env = {{"TMPDIR", tmp.path().string()}, {"VELTO_SHARED_SIGNIN", "0"}}, .path_prefix = bin.path()});
  auto started = shell.start();
  ASSERT_TRUE(started) << started.error();

  auto failed = report("installed");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->value("step", ""), "error");
  EXPECT_EQ(failed->value("error", ""), "Failed to start installer: No such file or directory (os error 2)");
  // Well past the exit delay the shell is still there.
  EXPECT_FALSE(shell.wait_exit(3s));
}

}  // namespace
