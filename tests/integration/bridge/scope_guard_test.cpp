// The scope guard in the real shell: its target function evaluated in a panel page, the bounce
// back from the launcher's entry page with its limit and its fallback count in the address, and
// child frames, which never move the window.

#include <map>

#include "bridge_fixture.h"

namespace bridge_test {
namespace {

const std::string kOrigin = "https://" + panel_host();
// The start address of a shell started without arguments, in its normal form.
const std::string kStart = harness::panel_url();

// ---- The target function --------------------------------------------------------------------

struct TargetCase {
  const char* name;
  std::string start, here, referrer;
  // Empty: the window is left alone.
  std::string expected;
};

const std::vector<TargetCase> kTargetCases = {
    {"OriginRoot", kStart, kOrigin + "/", "", kStart},
    {"OriginWithoutPath", kStart, kOrigin, "", kStart},
    {"IndexHtml", kStart, kOrigin + "/index.html", "", kStart},
    {"IndexHtm", kStart, kOrigin + "/index.htm", "", kStart},
    {"Home", kStart, kOrigin + "/home", "", kStart},
    {"HomeWithSlashIsNoEntryPath", kStart, kOrigin + "/home/", "", ""},
    {"RootWithAuthQuery", kStart, kOrigin + "/?auth=1", "", ""},
    {"IndexWithNextQuery", kStart, kOrigin + "/index.html?next=/app/x", "", ""},
    {"RootWithTicketAmongOthers", kStart, kOrigin + "/?a=1&ticket=t", "", ""},
    {"OwnPanel", kStart, kOrigin + "/app/typing", "", ""},
    {"InsideOwnPanel", kStart, kOrigin + "/app/typing/lesson/3", "", ""},
    {"LongerPanelNameAlone", kStart, kOrigin + "/app/typingx", "", ""},
    {"LongerPanelNameFromLauncher", kStart, kOrigin + "/app/typingx", kOrigin + "/", kStart},
    {"OtherPanelFromHome", kStart, kOrigin + "/app/other", kOrigin + "/home", kStart},
    {"OtherPanelFromForeignHome", kStart, kOrigin + "/app/other", "https://foreign.localhost/home", ""},
    {"OtherPanelFromAPanel", kStart, kOrigin + "/app/other", kOrigin + "/app/typing", ""},
    {"OtherPanelWithBadReferrer", kStart, kOrigin + "/app/other", "not an address", ""},
    {"BrowserPanelGoesAnywhere", kOrigin + "/app/browser?x=1", kOrigin + "/", "", ""},
    {"StartNotAPanel", kOrigin + "/typing", kOrigin + "/", "", ""},
    {"StartAppWithoutName", kOrigin + "/app/", kOrigin + "/", "", ""},
    {"AnotherHost", kStart, "https://foreign.localhost/", "", ""},
    {"AnotherPlatformHost", kStart, "https://meko." + platform_domain() + "/", "", ""},
    {"AnotherPort", kStart, kOrigin + ":8443/", "", ""},
    {"StartDoesNotParse", "app/typing", kOrigin + "/", "", ""},
    {"HereDoesNotParse", kStart, "", "", ""},
    {"StartInNormalForm", "HTTPS://" + panel_host() + ":443/app/typing/../typing?x=%7e", kOrigin + "/", "",
     kOrigin + "/app/typing?x=%7e"},
};

void PrintTo(const TargetCase& c, std::ostream* out) {
  *out << c.name;
}

// One shell for the whole table: the page evaluates every case and reports the answers by name.
class ScopeTargetTest : public testing::TestWithParam<TargetCase> {
 protected:
  static void SetUpTestSuite() {
    scene = new Scene();
    json cases = json::array();
    for (const auto& c : kTargetCases) cases.push_back({c.name, c.start, c.here, c.referrer});
    scene->serve(panel_host(), "app/typing",
                 page(R"js(
      const answers = {};
      for (const [name, start, here, referrer] of )js" +
                      cases.dump() + R"js() {
        answers[name] = window.__vtScopeTarget(start, here, referrer);
      }
      report({ page: "targets", answers, guard: window.__VT_SCOPE_GUARD__ });
    )js"));
    scene->start_standin();
    scene->start_shell();
    if (auto fact = scene->report_of("targets"); fact && fact->value("page", "") == "targets")
      answers = *fact;
  }
  static void TearDownTestSuite() {
    delete scene;
    scene = nullptr;
  }

  static Scene* scene;
  static json answers;
};
Scene* ScopeTargetTest::scene = nullptr;
json ScopeTargetTest::answers;

TEST_P(ScopeTargetTest, AnswersLikeTheTable) {
  ASSERT_TRUE(answers.is_object()) << "the page never reported its answers";
  EXPECT_EQ(answers["guard"], true);
  const auto& c = GetParam();
  EXPECT_EQ(answers["answers"].value(c.name, "<missing>"), c.expected)
      << "start " << c.start << ", here " << c.here << ", referrer " << c.referrer;
}

INSTANTIATE_TEST_SUITE_P(Cases, ScopeTargetTest, testing::ValuesIn(kTargetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Bouncing back from the launcher --------------------------------------------------------

struct BounceCase {
  const char* name;
  // What session storage holds before the window goes to `here`: nothing (null), a record
  // {n, age in ms} or raw text.
  json seed;
  std::string here;
  bool bounces;
  // After a bounce: the start address's query as the panel sees it, and the record then.
  std::string search;
  json record;  // a number: the record's n; a string: its raw text
};

const std::string kStartQuery = kStart.substr(kStart.find('?'));

const std::vector<BounceCase> kBounceCases = {
    {"FirstBounce", nullptr, "/", true, kStartQuery, 1},
    {"ThirdBounceWithinTheWindow", {{"n", 2}, {"age", 1000}}, "/home", true, kStartQuery, 3},
    {"FourthBounceStays", {{"n", 3}, {"age", 1000}}, "/", false, "", 3},
    {"OldRecordCountsFromZero", {{"n", 3}, {"age", 16000}}, "/", true, kStartQuery, 1},
    {"RecordWithoutANumber", {{"n", "3"}, {"age", 0}}, "/", true, kStartQuery, 1},
    {"CorruptRecordCountsInTheAddress", "{not json", "/", true, kStartQuery + "&vtb=1", "{not json"},
    {"CorruptRecordSecondAddressBounce", "{not json", "/?vtb=1", true, kStartQuery + "&vtb=2", "{not json"},
    {"CorruptRecordThirdAddressBounceStays", "{not json", "/?x=1&vtb=2", false, "", "{not json"},
};

void PrintTo(const BounceCase& c, std::ostream* out) {
  *out << c.name;
}

class ScopeBounceTest : public BridgeTest, public testing::WithParamInterface<BounceCase> {};

TEST_P(ScopeBounceTest, BouncesBackToTheStartAddressOrStays) {
  const auto& c = GetParam();
  // The panel seeds the record once, then sends the window to `here`; when it comes back, it
  // reports what it finds. The launcher's page reports each time it stays long enough to run.
  serve(panel_host(), "app/typing",
        page(R"js(
    const seed = )js" +
             c.seed.dump() + R"js(;
    const key = "velto.scope.bounce";
    if (!sessionStorage.getItem("test.started")) {
      sessionStorage.setItem("test.started", "1");
      if (typeof seed === "string") sessionStorage.setItem(key, seed);
      else if (seed) sessionStorage.setItem(key, JSON.stringify({ n: seed.n, t: Date.now() - seed.age }));
      location.href = )js" +
             json(c.here).dump() + R"js(;
    } else {
      report({ page: "bounced", search: location.search, record: sessionStorage.getItem(key) });
    }
  )js"));
  const auto launcher = page(R"js(
    await loaded();
    report({ page: "launcher", href: location.href, record: sessionStorage.getItem("velto.scope.bounce") });
  )js");
  serve(panel_host(), "index.html", launcher);
  serve(panel_host(), "home", launcher);
  start_standin();
  const auto started_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
  start_shell();

  auto check_record = [&](const json& text) {
    ASSERT_TRUE(text.is_string()) << text;
    if (c.record.is_string()) {
      EXPECT_EQ(text, c.record);
      return;
    }
    auto record = json::parse(text.get<std::string>(), nullptr, false);
    ASSERT_TRUE(record.is_object()) << text;
    EXPECT_EQ(record["n"], c.record);
    ASSERT_TRUE(record["t"].is_number()) << text;
    // The guard stamps the record when it bounces; the seed is older than the shell.
    if (c.bounces) {
      EXPECT_GE(record["t"].get<double>(), static_cast<double>(started_ms));
    }
  };

  if (c.bounces) {
    auto fact = report_of("bounced");
    ASSERT_TRUE(fact) << "the window never came back to the panel";
    ASSERT_EQ(fact->value("page", ""), "bounced") << fact->dump();
    EXPECT_EQ((*fact)["search"], c.search);
    check_record((*fact)["record"]);
  } else {
    auto fact = report_of("launcher");
    ASSERT_TRUE(fact) << "the launcher's page never ran";
    ASSERT_EQ(fact->value("page", ""), "launcher") << fact->dump();
    EXPECT_EQ((*fact)["href"], kOrigin + c.here);
    check_record((*fact)["record"]);
    EXPECT_TRUE(reports_of("bounced").empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScopeBounceTest, testing::ValuesIn(kBounceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Child frames ---------------------------------------------------------------------------

class ScopeChildFrameTest : public BridgeTest {};

TEST_F(ScopeChildFrameTest, AFrameOnTheLauncherNeverMovesTheWindow) {
  serve(panel_host(), "app/typing", page(R"js(
    const loads = Number(sessionStorage.getItem("test.loads") || 0) + 1;
    sessionStorage.setItem("test.loads", String(loads));
    await loaded();
    const frame = document.createElement("iframe");
    await new Promise((done) => {
      frame.onload = done;
      frame.src = "/";
      document.body.appendChild(frame);
    });
    report({ page: "panel", loads, href: location.href });
  )js"));
  serve(panel_host(), "index.html", page(R"js(
    report({ page: "framed", top: window.top === window, href: location.href, guard: window.__VT_SCOPE_GUARD__,
             target: typeof window.__vtScopeTarget, record: sessionStorage.getItem("velto.scope.bounce") });
  )js"));
  start_standin();
  start_shell();

  auto framed = report_of("framed");
  ASSERT_TRUE(framed) << "the framed launcher page never reported";
  ASSERT_EQ(framed->value("page", ""), "framed") << framed->dump();
  EXPECT_EQ((*framed)["top"], false);
  EXPECT_EQ((*framed)["href"], kOrigin + "/");
  // The guard ran in the frame (its function is there) but kept no record: it moved nothing.
  EXPECT_EQ((*framed)["guard"], true);
  EXPECT_EQ((*framed)["target"], "function");
  EXPECT_EQ((*framed)["record"], nullptr);

  auto panel = report_of("panel");
  ASSERT_TRUE(panel);
  EXPECT_EQ((*panel)["loads"], 1);
  EXPECT_EQ((*panel)["href"], kStart);
  EXPECT_EQ(reports_of("panel").size(), 1u);
}

}  // namespace
}  // namespace bridge_test
