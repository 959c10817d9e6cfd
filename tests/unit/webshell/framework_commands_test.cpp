#include "webshell/framework_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "webshell/event_hub.h"
#include "webshell/testing/fake_shell.h"

namespace webshell {
namespace {

using nlohmann::json;
using testing::FakeApp;
using testing::FakeWindow;

Context test_context() {
  Context context;
  context.config = AppConfig{"io.example.app", "Example-app", "3.1.4", std::nullopt, "example-app"};
  return context;
}

class FrameworkCommandsTest : public ::testing::Test {
 protected:
  // The answer, or "not served" when the framework does not serve the name.
  std::string call(const std::shared_ptr<Window>& window, const std::string& command, Payload payload) {
    InvokeRequest request{.command = command,
                          .payload = std::move(payload),
                          .window = window,
                          .app = app,
                          .acl = {},
                          .responder = {}};
    auto answer = serve_framework_command(request, events);
    if (!answer) return "not served";
    if (!*answer) return "error:" + answer->error();
    return (*answer)->dump();
  }
  std::string call(const std::string& command, json payload = json::object()) {
    return call(main, command, std::move(payload));
  }

  std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>(test_context());
  std::shared_ptr<FakeWindow> main = app->add_window("main", "https://app.example/app/typing");
  EventHub events;
};

TEST_F(FrameworkCommandsTest, SplitsFrameworkNames) {
  auto name = split_framework_command("plugin:window|is_maximized");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->group, "window");
  EXPECT_EQ(name->command, "is_maximized");
  EXPECT_FALSE(split_framework_command("plugin:window"));
  EXPECT_FALSE(split_framework_command("velto_gate_show"));
  EXPECT_FALSE(split_framework_command("Plugin:window|title"));
}

struct ServedCase {
  const char* command;
  const char* answer;  // JSON text, "error:..." or "not served"
};

// The calling window's fake state: visible, title "main", everything else the defaults.
const ServedCase kServedCases[] = {
    {"plugin:app|name", R"("Example-app")"},
    {"plugin:app|version", R"("3.1.4")"},
    {"plugin:app|identifier", R"("io.example.app")"},
    {"plugin:app|bundle_type", "null"},
    {"plugin:app|framework_version", R"("1.0.0")"},
    {"plugin:app|supports_multiple_windows", "true"},
    {"plugin:window|is_visible", "true"},
    {"plugin:window|is_maximized", "false"},
    {"plugin:window|is_decorated", "true"},
    {"plugin:window|is_fullscreen", "false"},
    {"plugin:window|title", R"("main")"},
    {"plugin:window|theme", R"("light")"},
    {"plugin:window|scale_factor", "1.0"},
    {"plugin:window|inner_size", R"({"height":0,"width":0})"},
    {"plugin:window|outer_position", R"({"x":0,"y":0})"},
    {"plugin:webview|webview_position", R"({"x":0,"y":0})"},
    {"plugin:window|get_all_windows", R"(["main"])"},
    {"plugin:webview|get_all_webviews", R"([{"label":"main","windowLabel":"main"}])"},
    // Granted by the configuration but not served by the framework here.
    {"plugin:window|activity_name", "not served"},
    {"plugin:window|current_monitor", "not served"},
    {"plugin:menu|new", "not served"},
    {"plugin:path|join", "not served"},
    {"plugin:tray|new", "not served"},
    {"plugin:window|close", "not served"},
    {"plugin:nothing|name", "not served"},
};

class ServedTest : public FrameworkCommandsTest, public ::testing::WithParamInterface<ServedCase> {};

TEST_P(ServedTest, Answers) {
  EXPECT_EQ(call(GetParam().command), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Commands, ServedTest, ::testing::ValuesIn(kServedCases),
                         [](const ::testing::TestParamInfo<ServedCase>& info) {
                           std::string name;
                           for (const char* c = info.param.command; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

TEST_F(FrameworkCommandsTest, WindowReadsFollowTheWindowState) {
  ASSERT_TRUE(main->maximize());
  ASSERT_TRUE(main->hide());
  EXPECT_EQ(call("plugin:window|is_maximized"), "true");
  EXPECT_EQ(call("plugin:window|is_visible"), "false");
}

TEST_F(FrameworkCommandsTest, WindowReadsTakeAnotherWindowByLabel) {
  auto game = app->add_window("velto-battle-1", "https://app.example/game");
  ASSERT_TRUE(game->maximize());
  EXPECT_EQ(call("plugin:window|is_maximized", {{"label", "velto-battle-1"}}), "true");
  EXPECT_EQ(call("plugin:window|is_maximized", {{"label", "gone"}}), "error:window not found");
  EXPECT_EQ(call("plugin:window|title", {{"label", 5}}),
            "error:invalid args `label` for command `plugin:window|title`: expected a string or null");
}

TEST_F(FrameworkCommandsTest, FailedStateQueryIsTheError) {
  main->fail("state");
  EXPECT_EQ(call("plugin:window|is_visible"), "error:state failed");
}

TEST_F(FrameworkCommandsTest, InternalTogglesActOnTheWindow) {
  EXPECT_EQ(call("plugin:window|internal_toggle_maximize"), "null");
  EXPECT_TRUE(main->current_state().maximized);
  EXPECT_EQ(call("plugin:webview|internal_toggle_devtools"), "null");
  EXPECT_EQ(main->log().back(), "toggle_devtools");
}

TEST_F(FrameworkCommandsTest, MaximizeToggleLeavesFixedSizeWindowsAlone) {
  // A window the user may not resize.
  struct Fixed : FakeWindow {
    using FakeWindow::FakeWindow;
    Result<WindowState> state() override {
      auto s = FakeWindow::state();
      if (s) s->resizable = false;
      return s;
    }
  };
  auto window = std::make_shared<Fixed>("private-fixed", "https://app.example/");
  EXPECT_EQ(call(window, "plugin:window|internal_toggle_maximize", json::object()), "null");
  EXPECT_FALSE(window->current_state().maximized);
}

TEST_F(FrameworkCommandsTest, ReadsRefuseRawPayloads) {
  EXPECT_EQ(call(main, "plugin:window|is_visible", RawBytes{1}),
            "error:invalid args `label` for command `plugin:window|is_visible`: expected a JSON object of "
            "arguments, "
            "got raw bytes");
}

// ---- the event group ----------------------------------------------------------------------

std::string delivery(std::uint64_t handler, const std::string& event, std::uint64_t id, const json& payload) {
  return "window.__VELTO_SHELL_IPC__.runCallback(" + std::to_string(handler) + ", " +
         json{{"event", event}, {"id", id}, {"payload", payload}}.dump() + ")";
}

json listen_args(const std::string& event, int handler) {
  return {{"event", event}, {"target", {{"kind", "Any"}}}, {"handler", handler}};
}

TEST_F(FrameworkCommandsTest, ListenEmitUnlistenScript) {
  auto game = app->add_window("velto-battle-1", "https://app.example/game");
  const std::string first = call("plugin:event|listen", listen_args("velto://update-progress", 3));
  const std::string second = call(game, "plugin:event|listen", listen_args("velto://update-progress", 9));
  ASSERT_EQ(first, "1");
  ASSERT_EQ(second, "2");
  ASSERT_EQ(call("plugin:event|listen", listen_args("other", 4)), "3");

  const json progress = {{"received", 10}, {"total", 20}};
  ASSERT_EQ(call("plugin:event|emit", {{"event", "velto://update-progress"}, {"payload", progress}}), "null");
  EXPECT_EQ(main->scripts(), std::vector<std::string>{delivery(3, "velto://update-progress", 1, progress)});
  EXPECT_EQ(game->scripts(), std::vector<std::string>{delivery(9, "velto://update-progress", 2, progress)});

  // After unlisten the main window hears nothing more; the game window still does.
  ASSERT_EQ(call("plugin:event|unlisten", {{"event", "velto://update-progress"}, {"eventId", 1}}), "null");
  events.emit(app, "velto://update-progress", 5);
  EXPECT_EQ(main->scripts().size(), 1U);
  ASSERT_EQ(game->scripts().size(), 2U);
  EXPECT_EQ(game->scripts()[1], delivery(9, "velto://update-progress", 2, 5));
}

TEST_F(FrameworkCommandsTest, UnlistenNeedsTheEventName) {
  ASSERT_EQ(call("plugin:event|listen", listen_args("a", 3)), "1");
  // The id with another event name removes nothing.
  ASSERT_EQ(call("plugin:event|unlisten", {{"event", "b"}, {"eventId", 1}}), "null");
  EXPECT_EQ(events.size(), 1U);
}

TEST_F(FrameworkCommandsTest, EmitToReachesOnlyTheNamedWindow) {
  auto game = app->add_window("velto-battle-1", "https://app.example/game");
  ASSERT_EQ(call("plugin:event|listen", listen_args("ping", 1)), "1");
  ASSERT_EQ(call(game, "plugin:event|listen", listen_args("ping", 2)), "2");

  ASSERT_EQ(call("plugin:event|emit_to", {{"target", "velto-battle-1"}, {"event", "ping"}, {"payload", "x"}}),
            "null");
  EXPECT_TRUE(main->scripts().empty());
  EXPECT_EQ(game->scripts(), std::vector<std::string>{delivery(2, "ping", 2, "x")});

  ASSERT_EQ(call("plugin:event|emit_to",
                 {{"target", {{"kind", "WebviewWindow"}, {"label", "main"}}}, {"event", "ping"}}),
            "null");
  EXPECT_EQ(main->scripts(), std::vector<std::string>{delivery(1, "ping", 1, nullptr)});

  ASSERT_EQ(call("plugin:event|emit_to", {{"target", {{"kind", "Any"}}}, {"event", "ping"}}), "null");
  EXPECT_EQ(main->scripts().size(), 2U);
  EXPECT_EQ(game->scripts().size(), 2U);
}

TEST_F(FrameworkCommandsTest, ListenersOfClosedWindowsAreDropped) {
  ASSERT_EQ(call("plugin:event|listen", listen_args("ping", 1)), "1");
  // A new window takes the label: the old one is gone, and so is its listener.
  auto replacement = app->add_window("main", "https://app.example/app/typing");
  events.emit(app, "ping", 1);
  EXPECT_TRUE(main->scripts().empty());
  EXPECT_TRUE(replacement->scripts().empty());
  EXPECT_EQ(events.size(), 0U);
}

TEST_F(FrameworkCommandsTest, DeliveryScriptStaysAscii) {
  ASSERT_EQ(call("plugin:event|listen", listen_args("say", 1)), "1");
  // A line separator inside a script literal must not reach the page raw.
  events.emit(app, "say", "a\u2028b</script>");
  ASSERT_EQ(main->scripts().size(), 1U);
  EXPECT_NE(main->scripts()[0].find(R"("a\u2028b</script>")"), std::string::npos);
}

TEST_F(FrameworkCommandsTest, AppListenersHearAppWideEvents) {
  ASSERT_EQ(call("plugin:app|register_listener", {{"event", "back"}, {"handler", 8}}), "1");
  events.emit_to(app, EventTarget{EventTarget::Kind::app, {}}, "back", true);
  EXPECT_EQ(main->scripts(), std::vector<std::string>{delivery(8, "back", 1, true)});
  ASSERT_EQ(call("plugin:app|remove_listener", {{"event", "back"}, {"id", 1}}), "null");
  EXPECT_EQ(events.size(), 0U);
}

struct EventErrorCase {
  const char* name;
  const char* command;
  const char* args;
  const char* error;
};

const EventErrorCase kEventErrors[] = {
    {"listen_without_event", "plugin:event|listen", R"({"handler":1})",
     "invalid args `event` for command `plugin:event|listen`: missing required key"},
    {"listen_bad_event_name", "plugin:event|listen", R"({"event":"a b","handler":1})",
     "invalid args `event` for command `plugin:event|listen`: event names hold only letters, digits, \"-\", "
     "\"/\", "
     "\":\" and \"_\""},
    {"listen_without_handler", "plugin:event|listen", R"({"event":"a"})",
     "invalid args `handler` for command `plugin:event|listen`: missing required key"},
    {"listen_handler_zero", "plugin:event|listen", R"({"event":"a","handler":0})",
     "invalid args `handler` for command `plugin:event|listen`: expected a callback id"},
    {"listen_handler_text", "plugin:event|listen", R"({"event":"a","handler":"1"})",
     "invalid args `handler` for command `plugin:event|listen`: expected a non-negative integer"},
    {"listen_bad_target", "plugin:event|listen", R"({"event":"a","target":{"kind":"Moon"},"handler":1})",
     "invalid args `target` for command `plugin:event|listen`: unknown event target kind Moon"},
    {"unlisten_without_id", "plugin:event|unlisten", R"({"event":"a"})",
     "invalid args `eventId` for command `plugin:event|unlisten`: missing required key"},
    {"emit_to_without_target", "plugin:event|emit_to", R"({"event":"a"})",
     "invalid args `target` for command `plugin:event|emit_to`: missing required key"},
    {"emit_to_label_kind_without_label", "plugin:event|emit_to",
     R"({"event":"a","target":{"kind":"Window"}})",
     "invalid args `target` for command `plugin:event|emit_to`: expected a label for the event target"},
};

class EventErrorTest : public FrameworkCommandsTest, public ::testing::WithParamInterface<EventErrorCase> {};

TEST_P(EventErrorTest, RefusesAndRegistersNothing) {
  EXPECT_EQ(call(GetParam().command, json::parse(GetParam().args)), std::string("error:") + GetParam().error);
  EXPECT_EQ(events.size(), 0U);
}

INSTANTIATE_TEST_SUITE_P(Events, EventErrorTest, ::testing::ValuesIn(kEventErrors),
                         [](const ::testing::TestParamInfo<EventErrorCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace webshell
