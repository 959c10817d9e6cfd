// The install bridge in the real shell: a catalogue page posts install messages, the bridge
// downloads the file with the page's credentials, hands it to the shell in chunks, and the shell
// runs it through a stand-in "cmd" that keeps a copy of each installer and exits with the code
// that the file's name asks for. One shell serves every case, one after another.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "bridge_fixture.h"

namespace bridge_test {
namespace {

// Set up in order of declaration: kCatalogue and kCases below are built from it, so it has to stay
// above them.
const std::string kOrigin = "https://" + panel_host();
const std::string kCatalogue = kOrigin + "/app/tovani-desktop";
constexpr int kBig = 5 * 1024 * 1024;

// The bytes that download_hook.py serves.
std::string payload(std::size_t size) {
  std::string out(size, '\0');
  // The values run 3, 10, 17 and so on, with 255 at index 36 and 6 at 37, and repeat after 256
  // bytes. A chunk in the wrong place thus shows, unless it moved by a multiple of 256.
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 7 + 3) % 256);
  return out;
}

// One row drives both sides: the page sends key, url and size and waits for the last state, and
// the test compares replies and files with the rest. Trailing members that a row leaves out keep
// their defaults, so a refused address needs just five values.
struct InstallCase {
  // Ties the replies to the row, and names the file when the address has no name: "empty_name"
  // expects empty_name.exe.
  const char* key;
  std::string url;
  // The size that the catalogue claims may be off by 4096: for a file of 1000 bytes, 5096 passes
  // and 5097 ends in "failed".
  json size;  // null: not given
  // In order, with the last one terminal. An empty list tells the page to expect no reply, and it
  // then goes on after a round trip.
  std::vector<std::string> states;
  // The last state's reason, or its path for "installed".
  std::string reason;
  // The file the shell gets (under velto-tovani) and its length; empty when nothing is run.
  std::string installer;
  std::size_t bytes = 0;
  // The final progress's total, when the download got that far.
  json final_total = nullptr;
  bool cancel = false;
};

const std::vector<std::string> kInstalled = {"downloading", "verifying", "installing", "installed"};

// The names show what happens to an address: the decoded space in Velto%20Tool.exe is dropped, a
// relative address is taken from the page's origin, and a length that the server does not send
// still ends in a total of 3000. The look-alike host ends in the platform's domain without a dot
// before it, so a plain test of the ending would let it through.
const std::vector<InstallCase> kCases = {
    {"big", kOrigin + "/dl/Velto%20Tool.exe?bytes=" + std::to_string(kBig), nullptr, kInstalled, "",
     "VeltoTool.exe", kBig, kBig},
    {"relative_failing",
     "/dl/exit-7.exe?bytes=100",
     nullptr,
     {"downloading", "verifying", "installing", "failed"},
     "installer exit 7",
     "exit-7.exe",
     100,
     100},
    {"other_platform_host", "https://files." + platform_domain() + "/dl/Other.exe?bytes=100", 100, kInstalled,
     "", "Other.exe", 100, 100},
    {"no_length", "/dl/NoLength.exe?bytes=3000&nolength=1", nullptr, kInstalled, "", "NoLength.exe", 3000,
     3000},
    {"slack_within", "/dl/Slack.exe?bytes=1000", 5096, kInstalled, "", "Slack.exe", 1000, 1000},
    {"slack_beyond",
     "/dl/Beyond.exe?bytes=1000",
     5097,
     {"downloading", "verifying", "failed"},
     "size differs from the catalogue",
     "",
     0,
     1000},
    {"empty_name", "/dl/?bytes=100", nullptr, kInstalled, "", "empty_name.exe", 100, 100},
    {"missing", "/dl/Missing.exe?status=404", nullptr, {"downloading", "failed"}, "download 404"},
    {"unsupported",
     "/dl/tool.zip?bytes=10",
     nullptr,
     {"downloading", "failed"},
     "unsupported installer kind"},
    {"plain_http", "http://" + panel_host() + "/dl/x.exe", nullptr, {"failed"}, "not a Velto address"},
    {"foreign_host", "https://foreign.localhost/dl/x.exe", nullptr, {"failed"}, "not a Velto address"},
    {"lookalike_host",
     "https://evil" + platform_domain() + "/dl/x.exe",
     nullptr,
     {"failed"},
     "not a Velto address"},
    {"with_port", kOrigin + ":8443/dl/x.exe", nullptr, {"failed"}, "not a Velto address"},
    {"with_user", "https://user@" + panel_host() + "/dl/x.exe", nullptr, {"failed"}, "not a Velto address"},
    // A malformed escape in the name ends the install before anything is fetched, with the
    // engine's words.
    {"bad_escape", "/dl/%E0%A4%A.exe?bytes=10", nullptr, {"failed"}, "URI error"},
    {"cancelled",
     "/dl/Stall.exe?bytes=3000000&stall=1",
     nullptr,
     {"downloading", "cancelled"},
     "",
     "",
     0,
     nullptr,
     true},
};

// Replies are kept with their member names in order (Object.keys), as the page saw them.
constexpr std::string_view kReplyHelpers = R"js(
  const replies = [];
  let wake = () => {};
  addEventListener("message", (event) => {
    const data = event.data;
    if (!data || data.veltoTovaniReply !== 1) return;
    replies.push(Object.assign({ keys: Object.keys(data) }, data));
    wake();
  });
  const until = async (test) => {
    for (;;) {
      const found = replies.find(test);
      if (found) return found;
      await new Promise((done) => { wake = done; });
    }
  };
  // Every message posted before this one has been handled once it comes back.
  const roundTrip = () => new Promise((done) => {
    const tag = Math.random();
    const hear = (event) => {
      if (event.data && event.data.tag === tag) { removeEventListener("message", hear); done(); }
    };
    addEventListener("message", hear);
    postMessage({ tag }, "*");
  });
  const ask = (message) => postMessage(Object.assign({ veltoTovani: 1 }, message), "*");
  const terminal = ["installed", "failed", "cancelled"];
)js";

// Every install case, one after another.
constexpr std::string_view kCataloguePage = R"js(
  // A session cookie of the whole platform domain, as the platform's sign-in sets it.
  document.cookie = "vsession=s3cret; domain=" + DOMAIN + "; path=/; secure; samesite=none";
  await until((r) => r.op === "hello");

  for (const c of CASES) {
    const message = { op: "install", key: c.key, url: c.url, kind: "exe" };
    if (c.size !== null) message.size = c.size;
    ask(message);
    if (c.states.length === 0) {
      await roundTrip();
      continue;
    }
    if (c.cancel) {
      await until((r) => r.op === "state" && r.key === c.key && r.state === "downloading");
      await sleep(300);
      ask({ op: "cancel", key: c.key });
    }
    await until((r) => r.op === "state" && r.key === c.key && terminal.includes(r.state));
  }

  report({ page: "catalogue", replies });
)js";

// The other requests, each beside the command it stands for, then messages that must be ignored.
constexpr std::string_view kRequestsPage = R"js(
  await until((r) => r.op === "hello");
  ask({ op: "hello" });
  ask({ op: "installed", id: 7 });
  const installed = await until((r) => r.op === "installed");
  ask({ op: "launch", id: 8 });
  const launched = await until((r) => r.op === "launched");
  const direct = { installed: await call("velto_tovani_installed", {}), launch: await call("velto_tovani_launch", { path: "" }) };
  // Ignored: an unknown op, a wrong marker, and a request from a child frame.
  ask({ op: "unknown" });
  postMessage({ veltoTovani: "1", op: "hello" }, "*");
  await new Promise((done) => {
    addEventListener("message", (event) => { if (event.data && event.data.childDone) done(); });
    const frame = document.createElement("iframe");
    frame.src = "/app/tovani-child";
    document.body.appendChild(frame);
  });
  await roundTrip();
  await roundTrip();
  report({ page: "requests", replies, installed, launched, direct });
)js";

// Both messages come from the frame and arrive in the order sent, so once childDone is heard the
// hello has been delivered too.
constexpr std::string_view kChildPage = R"js(
  parent.postMessage({ veltoTovani: 1, op: "hello" }, "*");
  parent.postMessage({ childDone: true }, "*");
)js";

// Records its arguments, keeps a copy of the installer it is asked to run, and exits with the
// code in a name like "exit-7.exe", else 0.
void write_cmd(const std::filesystem::path& bin, const std::filesystem::path& copies) {
  const auto script = bin / "cmd";
  // The shell's call is /C, start, an empty title, /wait, the path, /S, which makes the path
  // sys.argv[5]. json().dump() quotes the folder names for the Python source. The copy is made
  // before the exit, because the installer is expected to be gone once the install has ended.
  std::ofstream(script) << "#!/usr/bin/env python3\n"
                        << "import json, os, re, shutil, sys\n"
                        << "with open(" << json((bin / "cmd.calls.jsonl").string()).dump() << ", 'a') as f:\n"
                        << "    f.write(json.dumps(sys.argv[1:]) + '\\n')\n"
                        << "path = sys.argv[5] if len(sys.argv) > 5 else ''\n"
                        << "os.makedirs(" << json(copies.string()).dump() << ", exist_ok=True)\n"
                        << "if os.path.isfile(path):\n"
                        << "    shutil.copy(path, os.path.join(" << json(copies.string()).dump()
                        << ", os.path.basename(path)))\n"
                        << "m = re.match(r'exit-(\\d+)\\.', os.path.basename(path))\n"
                        << "sys.exit(int(m.group(1)) if m else 0)\n";
  // The shell finds cmd on PATH and runs it as a program, so the file needs the execute bit.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

class InstallBridgeTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    write_cmd(bin.path(), copies());
  }

  void open_catalogue(std::string_view script) {
    serve(panel_host(), "app/tovani-desktop",
          page("const DOMAIN = " + json(platform_domain()).dump() + ";\n" + std::string(kReplyHelpers) +
               std::string(script)));
    serve(panel_host(), "app/tovani-child", page(kChildPage));
    start_standin();
    start_shell({kCatalogue});
  }

  std::filesystem::path copies() const { return root.path() / "installers"; }
  std::filesystem::path tovani_folder() const {
    // Lies under the TMPDIR that start_shell() passes on and ends in the effective user id, such
    // as velto-tovani-1000.
    return tmp.path() / ("velto-tovani-" + std::to_string(::geteuid()));
  }

  std::vector<std::vector<std::string>> cmd_runs() const {
    std::vector<std::vector<std::string>> out;
    // If cmd never ran there is no file; the stream then fails to open and the list is empty.
    std::ifstream in(bin.path() / "cmd.calls.jsonl");
    std::string line;
    while (std::getline(in, line)) out.push_back(json::parse(line).get<std::vector<std::string>>());
    return out;
  }

  bool requested(const std::string& path) const {
    for (const auto& request : standin->requests()) {
      if (request.value("path", "") == path) return true;
    }
    return false;
  }

  const json entry = {{"key", "VeltoApp"}, {"name", "Velto App"}, {"version", "1.0"}, {"location", ""}};
  harness::StandInProgram powershell{bin.path(), "powershell", {.stdout_text = entry.dump() + "\r\n"}};
};

TEST_F(InstallBridgeTest, EveryCaseEndsInItsStateWithItsFile) {
  json cases = json::array();
  for (const auto& c : kCases) {
    // JSON is valid JavaScript, so the list goes into the page as a literal. A null size stays
    // null there and the page leaves it out of its message.
    cases.push_back(
        {{"key", c.key}, {"url", c.url}, {"size", c.size}, {"states", c.states}, {"cancel", c.cancel}});
  }
  open_catalogue("const CASES = " + cases.dump() + ";\n" + std::string(kCataloguePage));
  auto fact = report_of("catalogue", 120s);
  ASSERT_TRUE(fact) << "the catalogue page never reported";
  // report_of() also returns the report of a page that threw, so the name is checked and the dump
  // shows its error.
  ASSERT_EQ(fact->value("page", ""), "catalogue") << fact->dump();

  // This page asks for no hello, so the first reply is the one the bridge sends by itself. The
  // keys are compared as an ordered list.
  const auto& first = (*fact)["replies"].at(0);
  EXPECT_EQ(first["keys"], json({"veltoTovaniReply", "op", "ok"}));
  EXPECT_EQ(first["op"], "hello");

  const auto runs = cmd_runs();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.key);
    std::vector<json> replies;
    for (const auto& reply : (*fact)["replies"]) {
      if (reply.contains("key") && reply["key"] == c.key) replies.push_back(reply);
    }
    std::vector<std::string> states;
    json last_progress;
    for (const auto& reply : replies) {
      if (reply["op"] == "state") states.push_back(reply["state"]);
      if (reply["op"] == "progress") last_progress = reply;
    }
    EXPECT_EQ(states, c.states);
    // Without states there may be no reply for back() to return; a mismatch has been noted above
    // and the loop goes on to the next row.
    if (c.states.empty() || states.empty()) continue;

    // Taken from all replies of the row, not just the states: nothing may follow the terminal one.
    const auto& last = replies.back();
    if (last["state"] == "installed") {
      EXPECT_EQ(last["keys"], json({"veltoTovaniReply", "op", "key", "state", "path"}));
      // For an installed row reason holds the path, which is empty in all of them here.
      EXPECT_EQ(last["path"], c.reason);
    } else if (c.cancel) {
      // An aborted download ends with the engine's own words.
      EXPECT_EQ(last["keys"], json({"veltoTovaniReply", "op", "key", "state", "reason"}));
      EXPECT_TRUE(last["reason"].is_string() && !last["reason"].get<std::string>().empty()) << last;
    } else {
      EXPECT_EQ(last["keys"], json({"veltoTovaniReply", "op", "key", "state", "reason"}));
      EXPECT_EQ(last["reason"], c.reason);
    }

    // Set also for slack_beyond, whose 1000 bytes arrive in full before the size check refuses
    // them; rows that stop earlier leave it null.
    if (!c.final_total.is_null()) {
      ASSERT_TRUE(last_progress.is_object()) << "no progress reply";
      EXPECT_EQ(last_progress["keys"], json({"veltoTovaniReply", "op", "key", "received", "total", "rate"}));
      EXPECT_EQ(last_progress["received"], c.final_total);
      EXPECT_EQ(last_progress["total"], c.final_total);
      EXPECT_EQ(last_progress["rate"], 0);
    }

    if (!c.installer.empty()) {
      const auto path = (tovani_folder() / c.installer).string();
      // start takes a first quoted argument as the window title, so the empty one keeps the path
      // from being read as a title. /wait holds cmd until the installer has ended.
      const std::vector<std::string> silent = {"/C", "start", "", "/wait", path, "/S"};
      EXPECT_NE(std::find(runs.begin(), runs.end(), silent), runs.end())
          << "the installer was not run silently";
      EXPECT_EQ(test_support::read_text(copies() / c.installer), payload(c.bytes))
          << "what the installer got";
      EXPECT_FALSE(std::filesystem::exists(path)) << "the installer was left behind";
    }
  }

  // Only the files that were installed ran; refused and failed downloads left nothing behind.
  EXPECT_EQ(runs.size(), 6u);
  for (const auto* name : {"Beyond.exe", "Stall.exe", "Missing.exe"}) {
    EXPECT_FALSE(std::filesystem::exists(tovani_folder() / name)) << name;
  }
  EXPECT_FALSE(requested("/dl/x.exe")) << "a refused address was fetched";
  EXPECT_FALSE(requested("/dl/%E0%A4%A.exe")) << "a name that cannot be decoded was fetched";

  // The page's credentials went along, also to another platform host.
  for (const auto& request : standin->requests()) {
    // Just GET is looked at, because a browser sends the preflight OPTIONS of a request to another
    // host without cookies.
    if (request.value("path", "").starts_with("/dl/") && request.value("method", "") == "GET") {
      SCOPED_TRACE(request.value("host", "") + request.value("path", ""));
      EXPECT_NE(request["headers"].value("Cookie", "").find("vsession=s3cret"), std::string::npos);
    }
  }
}

TEST_F(InstallBridgeTest, OtherRequestsAnswerLikeTheirCommandsAndStrangersAreIgnored) {
  open_catalogue(kRequestsPage);
  auto fact = report_of("requests");
  ASSERT_TRUE(fact) << "the catalogue page never reported";
  ASSERT_EQ(fact->value("page", ""), "requests") << fact->dump();

  const auto& installed = (*fact)["installed"];
  EXPECT_EQ(installed["keys"], json({"veltoTovaniReply", "op", "id", "apps"}));
  EXPECT_EQ(installed["id"], 7);
  ASSERT_EQ((*fact)["direct"]["installed"]["ok"], true);
  // The bridge's answer is held against that of the direct command, and the count of 1 rules out
  // that both are empty.
  EXPECT_EQ(installed["apps"], (*fact)["direct"]["installed"]["value"]);
  EXPECT_EQ(installed["apps"].size(), 1u);

  const auto& launched = (*fact)["launched"];
  EXPECT_EQ(launched["id"], 8);
  const auto& direct_launch = (*fact)["direct"]["launch"];
  // Launching an empty path may work or fail. Either is accepted, as long as the bridge answers as
  // the command did, with the same error text.
  if (direct_launch["ok"] == true) {
    EXPECT_EQ(launched["keys"], json({"veltoTovaniReply", "op", "id"}));
  } else {
    EXPECT_EQ(launched["keys"], json({"veltoTovaniReply", "op", "id", "error"}));
    EXPECT_EQ(launched["error"], direct_launch["error"]);
  }

  // One hello when the bridge started and one for the page's own request: the child frame's,
  // the one with a wrong marker and the unknown op got nothing.
  int hellos = 0;
  for (const auto& reply : (*fact)["replies"]) hellos += reply["op"] == "hello" ? 1 : 0;
  EXPECT_EQ(hellos, 2);
  // Two hellos, installed and launched. An answer to one of the ignored messages would make it
  // more.
  EXPECT_EQ((*fact)["replies"].size(), 4u) << (*fact)["replies"];
}

// Two installs asked for in one go. The first one's bytes come only after the second file has
// been sent, if the page fetches it meanwhile, so the two downloads overlap whenever they can.
constexpr std::string_view kTogetherPage = R"js(
  await until((r) => r.op === "hello");
  ask({ op: "install", key: "first", url: "/dl/First.exe?bytes=5000&after=Second.exe" });
  ask({ op: "install", key: "second", url: "/dl/Second.exe?bytes=" + (3 * 1024 * 1024) });
  for (const key of ["first", "second"]) {
    await until((r) => r.op === "state" && r.key === key && terminal.includes(r.state));
  }
  report({ page: "together", replies });
)js";

TEST_F(InstallBridgeTest, InstallsStartedTogetherBothInstallTheirOwnBytes) {
  open_catalogue(kTogetherPage);
  auto fact = report_of("together", 120s);
  ASSERT_TRUE(fact) << "the catalogue page never reported";
  ASSERT_EQ(fact->value("page", ""), "together") << fact->dump();

  const auto runs = cmd_runs();
  // The replies of the two installs may be mixed in the list, so the order of states is checked
  // for each key on its own.
  for (const auto& [key, name, size] : {std::tuple{"first", "First.exe", std::size_t{5000}},
                                        std::tuple{"second", "Second.exe", std::size_t{3 * 1024 * 1024}}}) {
    SCOPED_TRACE(key);
    std::vector<std::string> states;
    json last;
    for (const auto& reply : (*fact)["replies"]) {
      if (reply.value("key", "") != key || reply["op"] != "state") continue;
      states.push_back(reply["state"]);
      last = reply;
    }
    EXPECT_EQ(states, kInstalled) << last;
    const auto path = (tovani_folder() / name).string();
    const std::vector<std::string> silent = {"/C", "start", "", "/wait", path, "/S"};
    EXPECT_NE(std::find(runs.begin(), runs.end(), silent), runs.end()) << "the installer was not run";
    const std::string got = test_support::read_text(copies() / name);
    EXPECT_EQ(got.size(), size);
    // Compared inside EXPECT_TRUE so that a mismatch does not print 3 MiB of bytes; the size is
    // checked on its own above.
    EXPECT_TRUE(got == payload(size)) << "the installer got other bytes than its own";
    EXPECT_FALSE(std::filesystem::exists(path)) << "the installer was left behind";
  }
  EXPECT_EQ(runs.size(), 2u);
}

// ---- Game windows --------------------------------------------------------------------------

struct GameWindowCase {
  // Also the test's suffix, so it may hold just letters, digits and underscores.
  const char* name;
  json label;  // null: none asked for
  std::vector<std::string> states;
  std::string reason;
  // Length of the list in the installed reply: the refused window still gets one, and it is empty.
  std::size_t apps;
};

// GoogleTest finds this by the type's namespace and prints the name instead of the raw bytes of
// the struct.
void PrintTo(const GameWindowCase& c, std::ostream* out) {
  *out << c.name;
}

const std::vector<GameWindowCase> kGameWindowCases = {
    // The default label is granted no command: every request ends in the refusal.
    {"DefaultLabelRefused",
     nullptr,
     {"downloading", "failed"},
     "Command velto_tovani_begin not allowed by ACL",
     0},
    {"BattleLabelGranted", "velto-battle-7", {"downloading", "verifying", "installing", "installed"}, "", 1},
};

constexpr std::string_view kGameCataloguePage = R"js(
  await until((r) => r.op === "hello");
  ask({ op: "installed", id: 1 });
  const installed = await until((r) => r.op === "installed");
  ask({ op: "install", key: "g", url: "/dl/Game.exe?bytes=10" });
  const end = await until((r) => r.op === "state" && r.key === "g" && terminal.includes(r.state));
  report({ page: "game", apps: installed.apps.length, end,
           states: replies.filter((r) => r.op === "state").map((r) => r.state) });
)js";

class GameWindowInstallTest : public InstallBridgeTest, public testing::WithParamInterface<GameWindowCase> {};

TEST_P(GameWindowInstallTest, TheBridgeRunsThereAndTheWindowsLabelDecides) {
  const auto& c = GetParam();
  json open = {{"url", kCatalogue}};
  // Without a label the member is left out, so the shell picks its default.
  if (!c.label.is_null()) open["label"] = c.label;
  // Started without arguments the shell opens the panel, and this page opens the catalogue in a
  // second window. open_catalogue() would load it in the first one, so the pages are put in place
  // by hand.
  serve(panel_host(), "app/typing",
        page("report({ page: 'panel', opened: await call('velto_open_window', " + open.dump() + ") });"));
  serve(panel_host(), "app/tovani-desktop",
        page("const DOMAIN = " + json(platform_domain()).dump() + ";\n" + std::string(kReplyHelpers) +
             std::string(kGameCataloguePage)));
  start_standin();
  start_shell();

  auto opened = report_of("panel");
  ASSERT_TRUE(opened) << "the panel page never reported";
  // The window opens in both rows; the label decides about the commands in it, not about the
  // opening.
  EXPECT_EQ((*opened)["opened"]["ok"], true) << opened->dump();
  auto fact = report_of("game");
  ASSERT_TRUE(fact) << "the catalogue in the game window never reported";
  ASSERT_EQ(fact->value("page", ""), "game") << fact->dump();
  EXPECT_EQ((*fact)["states"], json(c.states));
  EXPECT_EQ((*fact)["apps"], c.apps);
  // An empty reason marks the row that installs, whose last state has a path in its place.
  if (c.reason.empty()) {
    EXPECT_EQ((*fact)["end"]["path"], "");
  } else {
    EXPECT_EQ((*fact)["end"]["reason"], c.reason);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GameWindowInstallTest, testing::ValuesIn(kGameWindowCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bridge_test
