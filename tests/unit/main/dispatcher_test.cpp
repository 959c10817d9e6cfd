/*
 * Tests how a command name and payload become an answer: first the lookup in the command table,
 * then dispatching through a small fixture table, then the program's own table through
 * invoke_dispatcher. Dispatching returns true when it takes the request; the answer arrives
 * separately through the responder, before the return for sync commands and from another thread
 * for tasks. A false return leaves the request unanswered, for the caller to deal with.
 */
#include "main/dispatcher.h"

#include <gtest/gtest.h>
#include <velto/edition.h>

#include <future>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include "tovani/download.h"
#include "webshell/invoke_args.h"
#include "webshell/testing/fake_shell.h"
#include "windows/page_ready.h"
#include "windows/window_state.h"

namespace shell {
namespace {

using nlohmann::json;
using webshell::testing::FakeApp;

// Granted to the pages, but served by no arm of this edition.
const std::set<std::string> kUnservedNames = {"meko_devtools", "meko_private_window", "meko_set_options"};

// An entry without an arm still counts as a name, so the permission table can grant it; 27 of the
// 30 have an arm.
TEST(CommandTableTest, EachNameOnceAndOnlyTheUnservedWithoutAnArm) {
  std::set<std::string> names;
  std::set<std::string> unserved;
  for (const auto& entry : command_table().entries()) {
    EXPECT_TRUE(names.insert(std::string(entry.name)).second) << entry.name;
    if (entry.arm == nullptr) unserved.insert(std::string(entry.name));
  }
  EXPECT_EQ(unserved, kUnservedNames);
  EXPECT_EQ(names.size(), 30U);
}

// Compares addresses, so find() must hand out the table's own entry. The misses include names one
// short, one too long and in other case, and one of the right length: velto_app_ready becomes
// elto_app_readyx. The last ends in a zero byte, which a comparison as C strings would overlook.
TEST(CommandTableTest, FindsEveryNameAndNoNearMiss) {
  for (const auto& entry : command_table().entries()) {
    const std::string name(entry.name);
    EXPECT_EQ(command_table().find(name), &entry) << name;
    std::string upper_first = name;
    upper_first[0] = static_cast<char>(std::toupper(upper_first[0]));
    for (const std::string& miss :
         {name.substr(0, name.size() - 1), name + "x", name + " ", " " + name, upper_first,
          name.substr(1) + "x", std::string(name.c_str(), name.size()) + '\0'}) {
      EXPECT_EQ(command_table().find(miss), nullptr) << '"' << miss << '"';
    }
  }
}

TEST(CommandTableTest, LengthsWithoutCommandsFindNothing) {
  // 23 and 25 lie on either side of velto_signin_forget_here, which has 24 characters, so the cut
  // text is that name less its last letter or plus an underscore.
  for (std::size_t length : {0, 1, 7, 10, 11, 12, 23, 25, 40}) {
    EXPECT_EQ(command_table().find(std::string(length, 'v')), nullptr) << length;
    // A served name cut or padded to the length is no match either.
    std::string padded = std::string("velto_signin_forget_here_padding_and_more_____").substr(0, length);
    EXPECT_EQ(command_table().find(padded), nullptr) << padded;
  }
  // Found, but with nothing to run.
  ASSERT_NE(command_table().find("meko_devtools"), nullptr);
  EXPECT_EQ(command_table().find("meko_devtools")->arm, nullptr);
}

// Rows must stand in rising length, and the constructor checks it: 11 characters before 5 throws.
// Rows of equal length need no further order, as where and boom1 show in the fixture table.
TEST(CommandTableTest, RefusesTablesOutOfLengthOrder) {
  const CommandEntry unordered[] = {{"longer_name", Runs::sync, nullptr}, {"short", Runs::sync, nullptr}};
  EXPECT_THROW(CommandTable{unordered}, std::logic_error);
}

// ---- dispatching ----------------------------------------------------------------------------

webshell::Answer echo_text(webshell::InvokeRequest& request) {
  auto text = webshell::args::string(request, "text");
  if (!text) return platform::unexpected(text.error());
  return json(*text);
}

webshell::Answer answer_thread(webshell::InvokeRequest& request) {
  // n is read only for its error; it lets a test send a bad argument to a task.
  auto n = webshell::args::optional_size(request, "n");
  if (!n) return platform::unexpected(n.error());
  std::ostringstream id;
  id << std::this_thread::get_id();
  return json(id.str());
}

webshell::Answer throws(webshell::InvokeRequest&) {
  throw std::runtime_error("arm broke");
}

// Covers both ways of running, an arm that throws under each, and a row without an arm. Rows must
// stay in rising length or the fixture's table throws on construction.
const CommandEntry kFixtureCommands[] = {
    {"echo", Runs::sync, &echo_text}, {"where", Runs::task, &answer_thread}, {"boom1", Runs::sync, &throws},
    {"boom2", Runs::task, &throws},   {"unbuilt", Runs::task, nullptr},
};

class DispatchTest : public testing::Test {
 protected:
  struct Outcome {
    bool handled = false;
    bool answered_before_return = false;
    std::future<webshell::Answer> answer;
  };

  Outcome dispatch(const std::string& command, webshell::Payload payload) {
    // Shared with the responder, because a task may answer after this function has returned and
    // its locals are gone.
    auto promise = std::make_shared<std::promise<webshell::Answer>>();
    Outcome outcome;
    outcome.answer = promise->get_future();
    webshell::InvokeRequest request{.command = command,
                                    .payload = std::move(payload),
                                    .window = main,
                                    .app = app,
                                    .acl = {},
                                    .responder = webshell::Responder([promise](webshell::Answer value) {
                                      promise->set_value(std::move(value));
                                    })};
    outcome.handled = table.dispatch(request);
    // A wait of zero seconds only asks whether the answer is there. For a sync command it must be;
    // for a task it may go either way, so the task tests do not look at this flag.
    outcome.answered_before_return =
        outcome.answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    if (!outcome.handled) {
      // The request is left to the framework, untouched.
      EXPECT_FALSE(request.responder.answered());
      EXPECT_EQ(request.command, command);
      // Answers in the framework's place, so that the test's get() has something to return.
      request.responder.reject("Command " + command + " not found");
    }
    return outcome;
  }

  // Folds result and error into one string to compare. dump() gives JSON, so the text hi comes out
  // with its quotes.
  static std::string text(webshell::Answer answer) {
    return answer ? answer->dump() : "error:" + answer.error();
  }

  CommandTable table{kFixtureCommands};
  // Must stand before main, whose initialiser uses it: members are initialised in the order of
  // their declaration.
  std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>();
  std::shared_ptr<webshell::Window> main = app->add_window("main", std::string(velto::edition::kPanelUrl));
};

TEST_F(DispatchTest, SyncCommandAnswersBeforeReturning) {
  auto outcome = dispatch("echo", json{{"text", "hi"}, {"ignored", 1}});
  EXPECT_TRUE(outcome.handled);
  EXPECT_TRUE(outcome.answered_before_return);
  EXPECT_EQ(text(outcome.answer.get()), R"("hi")");
}

// Handled and failed are different things: the command was found, so dispatch returns true and the
// error goes to the responder.
TEST_F(DispatchTest, SyncArgumentErrorIsTheAnswer) {
  auto outcome = dispatch("echo", webshell::RawBytes{1});
  EXPECT_TRUE(outcome.handled);
  EXPECT_EQ(
      text(outcome.answer.get()),
      "error:invalid args `text` for command `echo`: expected a JSON object of arguments, got raw bytes");
}

TEST_F(DispatchTest, TaskRunsOffTheCallingThread) {
  std::ostringstream here;
  here << std::this_thread::get_id();
  auto outcome = dispatch("where", json::object());
  EXPECT_TRUE(outcome.handled);
  auto answer = outcome.answer.get();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_NE(answer->get<std::string>(), here.str());
}

TEST_F(DispatchTest, TaskWithBadArgumentIsAcceptedAndAnsweredWithTheError) {
  auto outcome = dispatch("where", json{{"n", -1}});
  EXPECT_TRUE(outcome.handled);
  EXPECT_EQ(text(outcome.answer.get()),
            "error:invalid args `n` for command `where`: expected a non-negative integer");
}

// An exception must not leave dispatch or the task's thread; its what() text becomes the error.
TEST_F(DispatchTest, ThrowingArmsAnswerTheirError) {
  EXPECT_EQ(text(dispatch("boom1", json::object()).answer.get()), "error:arm broke");
  EXPECT_EQ(text(dispatch("boom2", json::object()).answer.get()), "error:arm broke");
}

// A row without an arm is treated like no row at all. Matching is exact in case and length, and
// meko_devtools is simply not in the fixture table.
TEST_F(DispatchTest, UnknownOrUnbuiltNamesAreLeftToTheFramework) {
  for (const std::string name : {"unbuilt", "Echo", "ech", "echo2", "meko_devtools"}) {
    auto outcome = dispatch(name, json::object());
    EXPECT_FALSE(outcome.handled) << name;
    EXPECT_EQ(text(outcome.answer.get()), "error:Command " + name + " not found");
  }
}

// The responder writes to order without a lock, which holds only because sync commands answer
// before dispatch returns. A task command here would race.
TEST_F(DispatchTest, SyncAnswersKeepCallOrder) {
  std::vector<std::string> order;
  for (int i = 0; i < 20; ++i) {
    webshell::InvokeRequest request{
        .command = "echo",
        .payload = json{{"text", std::to_string(i)}},
        .window = main,
        .app = app,
        .acl = {},
        .responder = webshell::Responder([&order](webshell::Answer value) {
          order.push_back(value ? value->get<std::string>() : "error:" + value.error());
        })};
    ASSERT_TRUE(table.dispatch(request));
  }
  ASSERT_EQ(order.size(), 20U);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], std::to_string(i));
}

// The edition's own table, as the invoke handler runs it.
class EditionDispatchTest : public testing::Test {
 protected:
  void SetUp() override { windows::manage_window_state(app->state()); }
  // Made anew for each test, as gtest builds a new fixture every time, so state managed in one
  // test is not seen by the next.
  std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>();
};

TEST_F(EditionDispatchTest, GateAndReadyAreServed) {
  auto main = app->add_window("main", std::string(velto::edition::kPanelUrl));
  auto answer =
      webshell::testing::invoke(&invoke_dispatcher, app, main, "velto_gate_open", webshell::RawBytes{});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(main->log(), std::vector<std::string>{"show"});
  answer = webshell::testing::invoke(&invoke_dispatcher, app, main, "velto_app_ready");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(app->state().get<windows::PageReady>()->ready);
}

TEST_F(EditionDispatchTest, GrantedButUnservedNamesAreNotFound) {
  auto main = app->add_window("main", std::string(velto::edition::kPanelUrl));
  for (const std::string& name : kUnservedNames) {
    EXPECT_EQ(webshell::testing::invoke(&invoke_dispatcher, app, main, name).error(),
              "Command " + name + " not found");
  }
}

// The permission table would let this label through, as it fits velto-battle-*, so the command has
// to refuse by itself. The empty log shows that the window was left alone.
TEST_F(EditionDispatchTest, GateRefusalFromAGameWindow) {
  auto game = app->add_window("velto-battle-1", std::string(velto::edition::kPanelUrl));
  EXPECT_EQ(webshell::testing::invoke(&invoke_dispatcher, app, game, "velto_gate_show").error(),
            "gate: not the application's own page");
  EXPECT_TRUE(game->log().empty());
}

// The served download commands through the edition's table: a task with a bad argument is
// accepted and answered from its task, a sync command refuses a raw payload, and neither
// touches the slot.
TEST_F(EditionDispatchTest, DownloadCommandsAnswerArgumentErrors) {
  app->state().manage(std::make_shared<tovani::TovaniSlot>());
  app->state().manage(std::make_shared<tovani::UpdateSlot>());
  auto main = app->add_window("main", std::string(velto::edition::kPanelUrl));

  auto promise = std::make_shared<std::promise<webshell::Answer>>();
  auto future = promise->get_future();
  // Built by hand because the dispatcher's return value is checked too: true means accepted,
  // though the argument is bad.
  webshell::InvokeRequest request{.command = "velto_tovani_install",
                                  .payload = json{{"kind", 5}},
                                  .window = main,
                                  .app = app,
                                  .acl = {},
                                  .responder = webshell::Responder([promise](webshell::Answer value) {
                                    promise->set_value(std::move(value));
                                  })};
  EXPECT_TRUE(invoke_dispatcher(request));
  EXPECT_EQ(future.get().error(),
            "invalid args `kind` for command `velto_tovani_install`: expected a string or null");

  EXPECT_EQ(
      webshell::testing::invoke(&invoke_dispatcher, app, main, "velto_update_begin", webshell::RawBytes{7})
          .error(),
      "invalid args `filename` for command `velto_update_begin`: expected a JSON object of arguments, "
      "got raw "
      "bytes");
}

}  // namespace
}  // namespace shell
