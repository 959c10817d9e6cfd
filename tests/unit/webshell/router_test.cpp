/*
 * Checks the path of a call through Router: the access list is consulted first, then a framework
 * group or the application's handler runs, and a single Answer comes back through the Responder.
 * The fixture builds a small access list, a fake application with one window and a handler that
 * records what reaches it, so a test can tell a call refused by the list from one that was let
 * through and then declined. Later tests resolve deliberately altered access data and check which
 * page addresses count as local.
 */
#include "webshell/router.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>

#include "webshell/acl.h"
#include "webshell/event_hub.h"
#include "webshell/testing/fake_shell.h"

namespace webshell {
namespace {

using nlohmann::json;
using testing::FakeApp;
using testing::FakeWindow;

// A small configuration: "ping" and "boom" for the window "main" on local pages and on https
// pages under example.test, the event group's default set, and one window command that is
// defined but not granted.
AclData fixture_data() {
  // Tests alter this data by position: manifests[1] is the event group, manifests[2] the window
  // group and capabilities[0] the only capability. Keep that order when adding entries.
  AclData data;
  // In each permission the first list holds the commands it allows and the second those it denies.
  // "deny-ping" is defined here but not used by the capability below, so it has no effect until a
  // test adds it.
  data.manifests.push_back(Manifest{.prefix = "",
                                    .group = "",
                                    .permissions = {{"allow-ping", {"ping"}, {}},
                                                    {"allow-boom", {"boom"}, {}},
                                                    {"allow-unserved", {"unserved"}, {}},
                                                    {"deny-ping", {}, {"ping"}}},
                                    .sets = {}});
  // The prefix is used to name permissions and the group to name commands: "core:event:default"
  // leads to "plugin:event|listen" and "plugin:event|emit".
  data.manifests.push_back(
      Manifest{.prefix = "core:event",
               .group = "event",
               .permissions = {{"allow-listen", {"listen"}, {}}, {"allow-emit", {"emit"}, {}}},
               .sets = {{"default", {"allow-listen", "allow-emit"}}}});
  data.manifests.push_back(
      Manifest{.prefix = "core:window",
               .group = "window",
               .permissions = {{"allow-close", {"close"}, {}}, {"allow-title", {"title"}, {}}},
               .sets = {{"default", {"allow-title"}}}});
  // "allow-unserved" grants a command that the fixture's handler declines, which separates "not
  // found" from "not allowed". The window group's default set holds only "allow-title", so close
  // stays ungranted.
  data.capabilities.push_back(Capability{
      .identifier = "main",
      .windows = {"main"},
      .webviews = {},
      .origins = {{OriginRule::Kind::local, ""}, {OriginRule::Kind::remote, "https://*.example.test"}},
      .permissions = {"allow-ping", "allow-boom", "allow-unserved", "core:event:default",
                      "core:window:default"}});
  return data;
}

// Throws if the data does not resolve, so a mistake in the fixture shows up with its own message
// and not as a router that refuses calls.
std::shared_ptr<const AccessControl> fixture_acl(AclData data = fixture_data()) {
  auto acl = AccessControl::resolve(data);
  if (!acl) throw std::runtime_error(acl.error());
  return std::make_shared<const AccessControl>(std::move(*acl));
}

class RouterTest : public ::testing::Test {
 protected:
  // The access list is fixed when the application is built, so a test that needs other rules
  // passes its own list here or builds a second application.
  explicit RouterTest(std::shared_ptr<const AccessControl> acl = fixture_acl()) {
    Context context;
    context.acl = std::move(acl);
    context.config.app_scheme = "shelltest";
    app = std::make_shared<FakeApp>(std::move(context));
    main = app->add_window("main", "https://app.example.test/");
  }

  // Routes the call as the engine would and gives the answer as text.
  std::string route(const std::string& command, const std::string& frame_url,
                    Payload payload = json::object(), const std::string& label = "main") {
    // An unknown label gets a window of its own. A call from "splash" is then refused because of
    // the access rules and not because its window is missing.
    auto window = app->get_window(label);
    if (!window) window = app->add_window(label, frame_url);
    // The responder holds a reference to this local promise, so the function must not return
    // before the answer has arrived; future.get() ensures that. If no answer came the test would
    // hang, and a second set_value would throw.
    std::promise<Answer> answer;
    auto future = answer.get_future();
    router.route(app, command, std::move(payload), Caller{window, label, frame_url},
                 Responder([&answer](Answer value) { answer.set_value(std::move(value)); }));
    auto value = future.get();
    // Answers are dumped as JSON, so a string result keeps its quotes and can't be confused with
    // the "error:" form.
    return value ? value->dump() : "error:" + value.error();
  }

  // Raised before the handler looks at the command, so declined and throwing calls count too. Zero
  // means that the handler was not entered at all.
  std::atomic<int> handled{0};
  std::vector<AclEntry> last_entries;
  // Returning false tells the router that the command is not served here. The lambda writes to the
  // two members declared above it, which are therefore built before the router and destroyed after
  // it; keep them in this order.
  Router router{[this](InvokeRequest& request) {
    ++handled;
    last_entries = request.acl;
    if (request.command == "boom") throw std::runtime_error("boom went the command");
    if (request.command != "ping") return false;
    request.responder.resolve("pong");
    return true;
  }};
  std::shared_ptr<FakeApp> app;
  std::shared_ptr<FakeWindow> main;
};

// The capability has a local and a remote origin, yet the handler sees one entry: only the origin
// that fits the calling page is passed on.
TEST_F(RouterTest, GrantedCallReachesTheHandlerWithTheMatchedEntry) {
  EXPECT_EQ(route("ping", "https://app.example.test/page?x=1"), R"("pong")");
  EXPECT_EQ(handled, 1);
  ASSERT_EQ(last_entries.size(), 1U);
  EXPECT_EQ(last_entries[0].origin.url_pattern, "https://*.example.test");
}

TEST_F(RouterTest, LocalPageMatchesTheLocalEntryOnly) {
  EXPECT_EQ(route("ping", "shelltest://localhost/splash.html"), R"("pong")");
  ASSERT_EQ(last_entries.size(), 1U);
  EXPECT_EQ(last_entries[0].origin.kind, OriginRule::Kind::local);
}

TEST_F(RouterTest, OnlyTheApplicationsOwnSchemeIsLocal) {
  EXPECT_EQ(route("ping", "othertest://localhost/splash.html"), "error:Command ping not allowed by ACL");
  EXPECT_EQ(handled, 0);
}

TEST_F(RouterTest, RefusedCallsNeverReachTheHandler) {
  struct Refusal {
    const char* command;
    const char* frame_url;
    const char* label;
  };
  const Refusal refusals[] = {
      {"ping", "https://app.example.test/", "splash"},               // window not granted
      {"ping", "https://foreign.test/", "main"},                     // page not granted
      {"ping", "http://app.example.test/", "main"},                  // http page of a granted host
      {"ping", "https://example.test/", "main"},                     // the bare domain
      {"pong", "https://app.example.test/", "main"},                 // a name nothing grants
      {"plugin:window|close", "https://app.example.test/", "main"},  // defined, not granted
  };
  for (const auto& refusal : refusals) {
    EXPECT_EQ(route(refusal.command, refusal.frame_url, json::object(), refusal.label),
              std::string("error:Command ") + refusal.command + " not allowed by ACL")
        << refusal.command << " " << refusal.frame_url << " " << refusal.label;
  }
  EXPECT_EQ(handled, 0);
}

TEST_F(RouterTest, TheCallingFrameDecidesNotTheWindowAddress) {
  // The window shows a granted page, but the call comes from a foreign frame inside it.
  main->set_url("https://app.example.test/");
  EXPECT_EQ(route("ping", "https://foreign.test/frame.html"), "error:Command ping not allowed by ACL");
  EXPECT_EQ(handled, 0);
}

// The count of 1 proves that the access list let the call through and that the error came from the
// handler returning false.
TEST_F(RouterTest, DeclinedCommandIsNotFound) {
  EXPECT_EQ(route("unserved", "https://app.example.test/"), "error:Command unserved not found");
  EXPECT_EQ(handled, 1);
}

// The exception does not leave route(); its what() text becomes the error of the answer.
TEST_F(RouterTest, ThrowingHandlerGivesOneErrorReply) {
  EXPECT_EQ(route("boom", "https://app.example.test/"), "error:boom went the command");
}

// Listening answers with the listener's id, here 1, and the handler number 4 is the callback the
// page wants run. Emitting later has to bring both together: callback 4 is run with an event that
// carries id 1. The application's handler is not entered for either framework command.
TEST_F(RouterTest, FrameworkNamesGoToTheFrameworkGroups) {
  EXPECT_EQ(route("plugin:event|listen", "https://app.example.test/",
                  json{{"event", "velto://update-progress"}, {"handler", 4}}),
            "1");
  EXPECT_EQ(route("plugin:window|title", "https://app.example.test/"), R"("main")");
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(router.events().size(), 1U);

  router.events().emit(app, "velto://update-progress", 1);
  ASSERT_EQ(main->scripts().size(), 1U);
  EXPECT_EQ(
      main->scripts()[0],
      R"(window.__VELTO_SHELL_IPC__.runCallback(4, {"event":"velto://update-progress","id":1,"payload":1}))");
}

TEST_F(RouterTest, GrantedFrameworkNameThatIsNotServedIsNotFound) {
  auto data = fixture_data();
  // Adds the close permission to the window group's default set, which the capability already
  // includes. The call now passes the access list, so what remains is whether the group serves it.
  data.manifests[2].sets[0].permissions.push_back("allow-close");
  Router other([](InvokeRequest&) { return false; });
  Context context;
  context.acl = fixture_acl(data);
  auto app2 = std::make_shared<FakeApp>(std::move(context));
  auto window = app2->add_window("main", "https://app.example.test/");
  std::promise<Answer> answer;
  auto future = answer.get_future();
  other.route(app2, "plugin:window|close", json::object(),
              Caller{window, "main", "https://app.example.test/"},
              Responder([&answer](Answer value) { answer.set_value(std::move(value)); }));
  EXPECT_EQ(future.get().error(), "Command plugin:window|close not found");
  // An empty log shows that the fake window recorded no action for the declined command.
  EXPECT_TRUE(window->log().empty());
}

class DeniedRouterTest : public RouterTest {
 protected:
  // Static because it runs to produce the base class argument, before any part of the fixture
  // exists.
  static std::shared_ptr<const AccessControl> denying() {
    auto data = fixture_data();
    data.capabilities[0].permissions.push_back("deny-ping");
    return fixture_acl(data);
  }
  DeniedRouterTest() : RouterTest(denying()) {}
};

// "allow-ping" is still in the capability, so both rules apply to ping and the denial decides.
// Boom still reaches its handler, which shows that the denial is limited to the command it names.
TEST_F(DeniedRouterTest, DenialWinsOverGrant) {
  EXPECT_EQ(route("ping", "https://app.example.test/"), "error:Command ping not allowed by ACL");
  EXPECT_EQ(route("boom", "https://app.example.test/"), "error:boom went the command");
}

// The context has no access list at all. Even a local page of the main window is refused, and the
// handler, which would accept any command, is not called.
TEST(RouterWithoutAclTest, RefusesEverything) {
  auto app = std::make_shared<FakeApp>();
  auto window = app->add_window("main", "shelltest://localhost/index.html");
  bool called = false;
  Router router([&called](InvokeRequest&) { return called = true; });
  std::promise<Answer> answer;
  auto future = answer.get_future();
  router.route(app, "ping", json::object(), Caller{window, "main", "shelltest://localhost/index.html"},
               Responder([&answer](Answer value) { answer.set_value(std::move(value)); }));
  EXPECT_EQ(future.get().error(), "Command ping not allowed by ACL");
  EXPECT_FALSE(called);
}

// ---- resolving the data -------------------------------------------------------------------

TEST(AccessControlResolveTest, RefusesBrokenData) {
  struct Broken {
    const char* name;
    // Applied to a fresh copy of the fixture data for each case, so the faults do not add up.
    std::function<void(AclData&)> change;
    const char* error;
  };
  const Broken cases[] = {
      {"unknown_permission", [](AclData& d) { d.capabilities[0].permissions.push_back("allow-nothing"); },
       "unknown permission `allow-nothing`"},
      {"unknown_manifest", [](AclData& d) { d.capabilities[0].permissions.push_back("core:tray:default"); },
       "unknown permission `core:tray:default`"},
      {"set_cycle",
       [](AclData& d) {
         // The set lists itself after a valid permission, and the next line makes the capability
         // ask for it, so expanding it would never end without a check for cycles.
         d.manifests[1].sets.push_back({"loop", {"allow-listen", "loop"}});
         d.capabilities[0].permissions.push_back("core:event:loop");
       },
       "permission set `core:event:loop` contains itself"},
  };
  for (const auto& broken : cases) {
    auto data = fixture_data();
    broken.change(data);
    auto resolved = AccessControl::resolve(data);
    ASSERT_FALSE(resolved) << broken.name;
    EXPECT_EQ(resolved.error(), broken.error) << broken.name;
  }
}

TEST(AccessControlResolveTest, RefusesAnInvalidPattern) {
  auto data = fixture_data();
  data.capabilities[0].origins.push_back({OriginRule::Kind::remote, "https://(["});
  auto resolved = AccessControl::resolve(data);
  ASSERT_FALSE(resolved);
  // Only the beginning is compared, and the rest of the message is left open.
  EXPECT_TRUE(resolved.error().starts_with("invalid URL pattern `https://([`: ")) << resolved.error();
}

TEST(AccessControlResolveTest, NestedSetsExpand) {
  auto data = fixture_data();
  data.manifests[1].sets.push_back({"outer", {"default"}});
  // Replaces the whole permission list, so the two commands counted below can only come from
  // expanding "outer" to "default" and then to its two permissions.
  data.capabilities[0].permissions = {"core:event:outer"};
  auto resolved = AccessControl::resolve(data);
  ASSERT_TRUE(resolved) << resolved.error();
  EXPECT_EQ(resolved->allowed().size(), 2U);
  EXPECT_TRUE(resolved->allowed().contains("plugin:event|listen"));
  EXPECT_TRUE(resolved->allowed().contains("plugin:event|emit"));
}

TEST(ClassifyPageTest, LocalOnlyOnTheGivenAppScheme) {
  struct Case {
    const char* url;
    const char* scheme;
    bool local;
  };
  // The scheme is compared as a whole and without regard to case on either side. Both "shelltests"
  // and "shell" fail against "shelltest", and a host with that name does not make an https page
  // local.
  const Case cases[] = {
      {"shelltest://localhost/splash.html", "shelltest", true},
      {"SHELLTEST://localhost/", "shelltest", true},
      {"shelltest://localhost/", "ShellTest", true},
      {"shelltests://localhost/", "shelltest", false},
      {"shell://localhost/", "shelltest", false},
      {"https://shelltest/", "shelltest", false},
      {"othertest://localhost/", "shelltest", false},
      {"othertest://localhost/", "othertest", true},
      {"about:blank", "shelltest", false},
      {"", "shelltest", false},
      // Without a scheme of its own an application has no local pages, not even ":x".
      {"://localhost/", "", false},
      {":", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(classify_page(c.url, c.scheme).local, c.local) << c.url << " on " << c.scheme;
  EXPECT_EQ(classify_page("https://a.example.test/x", "shelltest").url, "https://a.example.test/x");
}

}  // namespace
}  // namespace webshell
