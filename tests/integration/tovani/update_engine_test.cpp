// The download commands in the real shell, invoked by a panel page: the self-update road (one
// progress event per chunk, the install through a stand-in cmd, then the shell ends by itself
// with exit code 0) and the catalogue road (install, installed list, launch).

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "shell_harness.h"

namespace {

using namespace std::chrono_literals;
using harness::ShellProcess;
using harness::StandIn;
using harness::StandInProgram;
using nlohmann::json;
using test_support::ScratchFolder;

// The page drives the commands and reports what it saw at each step.
constexpr const char* kUpdatePage = R"(<!doctype html>
<html><body><script>
const report = (fact) => fetch("/__report", {method: "POST", body: JSON.stringify(fact)});
(async () => {
  const shell = window.__VELTO_SHELL__;
  try {
    const events = [];
    const orders = [];
    await shell.event.listen("velto://update-progress", (event) => {
      events.push({event: event.event, payload: event.payload});
      orders.push(Object.keys(event.payload).join(","));
    });
    const path = await shell.core.invoke("velto_update_begin", {filename: "../Brellix Setup.exe", total: 9});
    const answers = [];
    for (const data of ["QUJD", "REVG", "R0hJ"]) answers.push(await shell.core.invoke("velto_update_chunk", {data}));
    let refused = null;
    try { await shell.core.invoke("velto_update_chunk", {data: "QUJD-"}); } catch (error) { refused = String(error); }
    // Events travel apart from answers; give the last one time to land.
    for (let i = 0; i < 100 && events.length < 3; i++) await new Promise((done) => setTimeout(done, 50));
    await report({step: "chunks", path, answers, refused, events, orders});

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

// The catalogue commands one after another, as a page of the platform may call them.
constexpr const char* kCataloguePage = R"(<!doctype html>
<html><body><script>
const report = (fact) => fetch("/__report", {method: "POST", body: JSON.stringify(fact)});
(async () => {
  const invoke = window.__VELTO_SHELL__.core.invoke;
  try {
    const begun = await invoke("velto_tovani_begin", {filename: "Velto Tool.exe", total: 3});
    const received = await invoke("velto_tovani_chunk", {data: "QUJD"});
    const installed = await invoke("velto_tovani_install", {kind: "exe"});
    let again = null;
    try { await invoke("velto_tovani_install"); } catch (error) { again = String(error); }
    const list = await invoke("velto_tovani_installed");
    const launched = await invoke("velto_tovani_launch", {path: list[0].location});
    await report({step: "catalogue", begun, received, installed, again, list, launched});
  } catch (error) {
    await report({step: "error", error: String(error)});
  }
})();
</script></body></html>
)";

// A pipeline's folder in the temporary folder: its name with this user's id.
std::filesystem::path user_folder(const ScratchFolder& tmp, const std::string& name) {
  return tmp.path() / (name + "-" + std::to_string(::geteuid()));
}

// What another local user may leave under a folder name of earlier builds: a folder of theirs
// (when the test may give one away, as root), else a link to a folder elsewhere.
void plant_folder(const std::filesystem::path& at, const std::filesystem::path& elsewhere) {
  if (::geteuid() != 0) {
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, at);
    return;
  }
  std::filesystem::create_directories(at);
  ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(at.c_str(), 0777), 0);
}

class UpdateEngineTest : public testing::Test {
 protected:
  void SetUp() override { serve(kUpdatePage); }

  void serve(const char* page) {
    standin.put_file(harness::panel_host(), "app/typing", page);
    auto started = standin.start();
    ASSERT_TRUE(started) << started.error();
  }

  std::optional<json> report(const std::string& step, std::chrono::milliseconds timeout = 60s) {
    return standin.wait_for_report(
        [&](const json& fact) { return fact.value("step", "") == step || fact.value("step", "") == "error"; },
        timeout);
  }

  ScratchFolder root, bin, tmp;
  StandIn standin{{.docroot = root.path() / "www"}};
  StandInProgram reg{bin.path(), "reg", {.exit_code = 1}};
  StandInProgram cmd{bin.path(), "cmd"};
};

TEST_F(UpdateEngineTest, ProgressEventsThenInstallThenExit) {
  // Left by another user under the name earlier builds used: it changes nothing.
  plant_folder(tmp.path() / "velto-update", root.path() / "elsewhere");
  ShellProcess shell(
      {.env = {{"TMPDIR", tmp.path().string()}, {"VELTO_SHARED_SIGNIN", "0"}}, .path_prefix = bin.path()});
  auto started = shell.start();
  ASSERT_TRUE(started) << started.error();

  auto chunks = report("chunks");
  ASSERT_TRUE(chunks) << "the page never reported its chunks";
  ASSERT_EQ(chunks->value("step", ""), "chunks") << chunks->dump();
  const std::string path = (user_folder(tmp, "velto-update") / "BrellixSetup.exe").string();
  EXPECT_EQ((*chunks)["path"], path);
  EXPECT_EQ((*chunks)["answers"], json::array({3, 6, 9}));
  EXPECT_EQ((*chunks)["refused"], "bad base64");
  const json expected_events = json::array({
      {{"event", "velto://update-progress"}, {"payload", {{"received", 3}, {"total", 9}, {"percent", 33}}}},
      {{"event", "velto://update-progress"}, {"payload", {{"received", 6}, {"total", 9}, {"percent", 67}}}},
      {{"event", "velto://update-progress"}, {"payload", {{"received", 9}, {"total", 9}, {"percent", 100}}}},
  });
  EXPECT_EQ((*chunks)["events"], expected_events);
  // Pages read the members in this order.
  EXPECT_EQ((*chunks)["orders"],
            json::array({"received,total,percent", "received,total,percent", "received,total,percent"}));
  EXPECT_EQ(test_support::read_text(path), "ABCDEFGHI");

  auto installed = report("installed");
  ASSERT_TRUE(installed) << "the page never reported the install";
  ASSERT_EQ(installed->value("step", ""), "installed") << installed->dump();
  EXPECT_EQ((*installed)["installed"], path);
  EXPECT_EQ((*installed)["cancelled"], nullptr);

  // Started detached with the update flags; the file stays.
  ASSERT_TRUE(harness::wait_until([&] { return !cmd.calls().empty(); }, 60s));
  const std::vector<std::vector<std::string>> expected_calls = {
      {"/C", "start", "", path, "/S", "/UPDATE", "/R"}};
  EXPECT_EQ(cmd.calls(), expected_calls);

  auto code = shell.wait_exit(60s);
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

class CatalogueEngineTest : public UpdateEngineTest {
 protected:
  void SetUp() override { serve(kCataloguePage); }
};

TEST_F(CatalogueEngineTest, InstallListAndLaunchFromAPage) {
  const std::filesystem::path program_folder = tmp.path() / "Velto Apps";
  test_support::write_text(program_folder / "unins000.exe", "");
  test_support::write_text(program_folder / "app.exe", "");
  const json entry = {{"key", "VeltoApp"},
                      {"name", "Velto App"},
                      {"version", "1.0"},
                      {"location", ""},
                      {"icon", "\"" + (program_folder / "app.exe").string() + "\",0"}};
  StandInProgram installer_cmd{bin.path(), "cmd", {.exit_code = 7}};
  StandInProgram powershell{
      bin.path(), "powershell", {.stdout_text = "\xEF\xBB\xBF" + entry.dump() + "\r\n"}};
  StandInProgram explorer{bin.path(), "explorer.exe"};
  plant_folder(tmp.path() / "velto-tovani", root.path() / "elsewhere");
  ShellProcess shell(
      {.env = {{"TMPDIR", tmp.path().string()}, {"VELTO_SHARED_SIGNIN", "0"}}, .path_prefix = bin.path()});
  auto started = shell.start();
  ASSERT_TRUE(started) << started.error();

  auto fact = report("catalogue");
  ASSERT_TRUE(fact) << "the page never reported";
  ASSERT_EQ(fact->value("step", ""), "catalogue") << fact->dump();
  const std::string path = (user_folder(tmp, "velto-tovani") / "VeltoTool.exe").string();
  EXPECT_EQ((*fact)["begun"], path);
  EXPECT_EQ((*fact)["received"], 3);
  EXPECT_EQ((*fact)["installed"], json({{"exit", 7}}));
  EXPECT_EQ((*fact)["again"], "no download in progress");
  json filled = entry;
  filled["location"] = program_folder.string();
  EXPECT_EQ((*fact)["list"], json::array({filled}));
  EXPECT_EQ((*fact)["launched"], nullptr);

  const std::vector<std::vector<std::string>> install_calls = {{"/C", "start", "", "/wait", path, "/S"}};
  EXPECT_EQ(installer_cmd.calls(), install_calls);
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE(harness::wait_until([&] { return !explorer.calls().empty(); }, 60s));
  const std::vector<std::vector<std::string>> launch_calls = {{(program_folder / "app.exe").string()}};
  EXPECT_EQ(explorer.calls(), launch_calls);
}

}  // namespace
