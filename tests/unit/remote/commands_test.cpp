// The four commands through the real process layer: a stand-in engine under ProgramFiles and a
// stand-in powershell on PATH, each recording its arguments.

#include "remote/commands.h"

#include <gtest/gtest.h>

#include "remote/scripts.h"
#include "test_support.h"
#include "webshell/testing/fake_shell.h"

namespace remote {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Calls = std::vector<std::vector<std::string>>;

enum class Command { info, start, new_password, set_password };

class EngineCommandsTest : public testing::Test {
 protected:
  void install_engine(const std::string& output = "", int code = 0) {
    test::write_recording_program(engine, engine_record, output, code);
  }
  void install_powershell(int code = 0) {
    test::write_recording_program(bin / "powershell", powershell_record, "", code);
  }

  webshell::Answer run(Command command, Edition edition, const std::string& password = "") {
    switch (command) {
      case Command::info:
        return engine_info(edition);
      case Command::start:
        return start_engine_service(edition);
      case Command::new_password:
        return new_engine_password(edition);
      case Command::set_password:
        return set_engine_password(edition, password);
    }
    return platform::unexpected(std::string("unknown command"));
  }

  Calls engine_calls() const { return test::recorded_calls(engine_record); }
  Calls powershell_calls() const { return test::recorded_calls(powershell_record); }

  test::ScratchFolder scratch;
  fs::path program_files = scratch.path() / "Program Files";
  fs::path engine = program_files / "VeltoRemoteDesktop" / "VeltoRemoteDesktop.exe";
  fs::path engine_record = scratch.path() / "engine.calls";
  fs::path bin = scratch.path() / "bin";
  fs::path powershell_record = scratch.path() / "powershell.calls";
  test::ScopedEnv program_files_env{"ProgramFiles", program_files.string()};
  test::ScopedEnv w6432_env{"ProgramW6432", std::nullopt};
  test::ScopedEnv path_env{"PATH", bin.string()};

  void SetUp() override { fs::create_directories(bin); }
};

TEST_F(EngineCommandsTest, InfoRunsTheEngineAndKeepsTheIdOfARunningService) {
  install_engine("checking service\n{\"service\":true,\"id\":\"482 113 907\",\"installed\":false}\n", 3);
  auto answer = engine_info(Edition::remote_desktop);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json({{"installed", true}, {"service", true}, {"id", "482 113 907"}}));
  EXPECT_EQ(engine_calls(), (Calls{{"--velto-info"}}));
}

TEST_F(EngineCommandsTest, InfoOfAnEngineThatPrintsNothing) {
  install_engine();
  auto answer = engine_info(Edition::remote_desktop);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json({{"installed", true}, {"id", nullptr}}));
}

TEST_F(EngineCommandsTest, InfoWithoutAnEngineSaysOnlyNotInstalled) {
  install_powershell();
  auto answer = engine_info(Edition::remote_desktop);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->dump(), R"({"installed":false})");
  EXPECT_EQ(powershell_calls(), Calls{});
}

TEST_F(EngineCommandsTest, EngineThatCannotBeStartedGivesTheSystemText) {
  install_engine();
  fs::permissions(engine, fs::perms::owner_read | fs::perms::owner_write);
  for (Command command : {Command::info, Command::new_password}) {
    auto answer = run(command, Edition::remote_desktop);
    ASSERT_FALSE(answer) << answer->dump();
    EXPECT_EQ(answer.error(), "Permission denied (os error 13)");
  }
}

TEST_F(EngineCommandsTest, NewPasswordRunsTheEngineAndDropsWhatItSays) {
  install_engine("{\"password\":\"secret\"}\n", 1);
  auto answer = new_engine_password(Edition::remote_desktop);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json(nullptr));
  EXPECT_EQ(engine_calls(), (Calls{{"--velto-new-password"}}));
}

TEST_F(EngineCommandsTest, StartHandsPowershellTheInstallScriptAndIgnoresItsExit) {
  install_engine();
  install_powershell(1);
  auto answer = start_engine_service(Edition::remote_desktop);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json(nullptr));
  EXPECT_EQ(powershell_calls(),
            (Calls{{"-NoProfile", "-NonInteractive", "-Command",
                    "Start-Process -FilePath '" + engine.string() +
                        "' -ArgumentList '--install-service' -Verb RunAs -WindowStyle Hidden"}}));
  // Only the elevated PowerShell starts the engine.
  EXPECT_EQ(engine_calls(), Calls{});
}

TEST_F(EngineCommandsTest, SetPasswordHandsPowershellTheQuotedPassword) {
  install_engine();
  install_powershell();
  const std::string password = "my $(pass) `word\\";
  auto answer = set_engine_password(Edition::remote_desktop, password);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json(nullptr));
  EXPECT_EQ(powershell_calls(), (Calls{{"-NoProfile", "-NonInteractive", "-Command",
                                        "Start-Process -FilePath '" + engine.string() +
                                            "' -ArgumentList '--password \"my $(pass) `word\\\\\"' "
                                            "-Verb RunAs -WindowStyle Hidden -Wait"}}));
  EXPECT_EQ(engine_calls(), Calls{});
}

TEST_F(EngineCommandsTest, SetPasswordFailsWhenTheScriptDoesNotEndCleanly) {
  // A refused elevation or an engine that did not take the password ends the script non-zero.
  install_engine();
  install_powershell(1);
  auto answer = set_engine_password(Edition::remote_desktop, "abcdefgh");
  ASSERT_FALSE(answer) << answer->dump();
  EXPECT_EQ(answer.error(), "powershell exited with code 1");
  EXPECT_EQ(powershell_calls().size(), 1u);
}

TEST_F(EngineCommandsTest, EngineBesideNothingIsFoundUnderProgramW6432Too) {
  test::ScopedEnv program_files_unset("ProgramFiles", std::nullopt);
  test::ScopedEnv w6432("ProgramW6432", program_files.string());
  install_engine("{\"service\":false}");
  auto answer = engine_info(Edition::remote_desktop);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json({{"installed", true}, {"service", false}, {"id", nullptr}}));
}

struct ErrorCase {
  const char* label;
  Command command;
  Edition edition;
  bool engine;
  bool powershell;
  std::string password;
  std::string error;
};

class EngineCommandErrorTest : public EngineCommandsTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(EngineCommandErrorTest, FailsBeforeOrAtTheRightStep) {
  const ErrorCase& c = GetParam();
  if (c.engine) install_engine("{\"service\":true,\"id\":1}");
  if (c.powershell) install_powershell();
  auto answer = run(c.command, c.edition, c.password);
  ASSERT_FALSE(answer) << answer->dump();
  EXPECT_EQ(answer.error(), c.error);
  EXPECT_EQ(engine_calls(), Calls{});
  EXPECT_EQ(powershell_calls(), Calls{});
}

constexpr auto kOther = Edition::other;
constexpr auto kRemote = Edition::remote_desktop;
const std::string kGood = "good password";
const std::string kGate = "not the remote-desktop app";
const std::string kNotInstalled = "engine not installed";
const std::string kNoProgram = "No such file or directory (os error 2)";

const ErrorCase kErrorCases[] = {
    {"other_edition_info", Command::info, kOther, true, true, "", kGate},
    {"other_edition_start", Command::start, kOther, true, true, "", kGate},
    {"other_edition_new_password", Command::new_password, kOther, true, true, "", kGate},
    {"other_edition_set_password", Command::set_password, kOther, true, true, kGood, kGate},
    {"other_edition_before_bad_password", Command::set_password, kOther, true, true, "short", kGate},
    {"other_edition_without_engine", Command::start, kOther, false, true, "", kGate},
    {"bad_password_before_missing_engine", Command::set_password, kRemote, false, true, "a'b'c'd'e",
     "bad password"},
    {"bad_password_with_engine", Command::set_password, kRemote, true, true, "pass\"word", "bad password"},
    {"password_holding_nul", Command::set_password, kRemote, true, true, std::string("password\0--x", 12),
     "bad password"},
    {"password_holding_line_feed", Command::set_password, kRemote, true, true, "password\n--x",
     "bad password"},
    {"start_without_engine", Command::start, kRemote, false, true, "", kNotInstalled},
    {"new_password_without_engine", Command::new_password, kRemote, false, true, "", kNotInstalled},
    {"set_password_without_engine", Command::set_password, kRemote, false, true, kGood, kNotInstalled},
    {"start_without_powershell", Command::start, kRemote, true, false, "", kNoProgram},
    {"set_password_without_powershell", Command::set_password, kRemote, true, false, kGood, kNoProgram},
};

INSTANTIATE_TEST_SUITE_P(Errors, EngineCommandErrorTest, testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(EditionGateTest, PanelAddressDecides) {
  EXPECT_TRUE(is_remote_desktop_panel("https://app.velto.ir/app/remote-desktop?standalone=1"));
  EXPECT_TRUE(is_remote_desktop_panel("https://app.velto.ir/x/app/remote-desktop-beta"));
  EXPECT_FALSE(is_remote_desktop_panel("https://app.velto.ir/app/typing?standalone=1&sv=2.5.0.18"));
  EXPECT_FALSE(is_remote_desktop_panel("https://app.velto.ir/App/remote-desktop"));
  EXPECT_FALSE(is_remote_desktop_panel("https://app.velto.irapp/remote-desktop"));
  EXPECT_FALSE(is_remote_desktop_panel("https://app.velto.ir/app/remote_desktop"));
  // This edition is the typing tutor.
  EXPECT_FALSE(is_remote_desktop_build());
  EXPECT_EQ(this_edition(), Edition::other);
}

class ArmTest : public testing::Test {
 protected:
  webshell::Answer call(webshell::Answer (*arm)(webshell::InvokeRequest&), const std::string& command,
                        webshell::Payload payload) {
    return webshell::testing::call_arm(arm, app, app->get_window("main"), command, std::move(payload));
  }
  std::shared_ptr<webshell::testing::FakeApp> app = std::make_shared<webshell::testing::FakeApp>();
};

TEST_F(ArmTest, SetPasswordReadsItsArgumentBeforeTheGate) {
  auto missing = call(velto_rd_set_password, "velto_rd_set_password", json::object());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "invalid args `password` for command `velto_rd_set_password`: missing required key");
  auto number = call(velto_rd_set_password, "velto_rd_set_password", json{{"password", 12345678}});
  ASSERT_FALSE(number);
  EXPECT_EQ(number.error(), "invalid args `password` for command `velto_rd_set_password`: expected a string");
  auto raw = call(velto_rd_set_password, "velto_rd_set_password", webshell::RawBytes{1, 2});
  ASSERT_FALSE(raw);
  EXPECT_EQ(
      raw.error(),
      "invalid args `password` for command `velto_rd_set_password`: expected a JSON object of arguments, "
      "got raw bytes");
  auto short_password = call(velto_rd_set_password, "velto_rd_set_password", json{{"password", "x"}});
  ASSERT_FALSE(short_password);
  EXPECT_EQ(short_password.error(), "not the remote-desktop app");
}

TEST_F(ArmTest, ArmsWithoutArgumentsIgnoreThePayloadAndAnswerTheGate) {
  for (auto arm : {velto_rd_info, velto_rd_start, velto_rd_new_password}) {
    auto answer = call(arm, "velto_rd_info", webshell::RawBytes{1});
    ASSERT_FALSE(answer) << answer->dump();
    EXPECT_EQ(answer.error(), "not the remote-desktop app");
  }
}

}  // namespace
}  // namespace remote
