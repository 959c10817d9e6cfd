// The shell's shared sign-in in the real shell: the start-up hand-off from a stored record, the
// sign-in commands from the panel page, and the reload after a sign-out made elsewhere.

#include <gtest/gtest.h>
#include <velto/edition.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "shared_record.h"
#include "shell_harness.h"
#include "signin_context.h"
#include "signin_dir.h"
#include "signout_marker.h"
#include "vault.h"

namespace {

using namespace std::chrono_literals;
using harness::ShellProcess;
using harness::StandIn;
using harness::StandInProgram;
using nlohmann::json;
using shared_signin::SharedRecord;
using test_support::ScratchFolder;

// Every document of the main window reports its address, its start address and whether the
// storage of an earlier load survived; then it takes the steps that the test queued for its path
// at POST /app/once/<path> (a scripted answer given once), runs them as host commands and reports.
constexpr std::string_view kPageScript = R"js(
(async () => {
  const kind = location.pathname === "/api/sso/session" ? "handoff"
             : location.pathname === "/app/typing" ? "panel" : location.pathname;
  const mark = localStorage.getItem("mark");
  localStorage.setItem("mark", "set");
  await report({ page: kind, href: location.href, panel_url: window.__VT_PANEL_URL, mark });
  const once = await fetch("/app/once" + location.pathname, { method: "POST" });
  if (once.status !== 200) return;
  const steps = await once.json();
  await shellReady();
  const results = [];
  for (const [cmd, args] of steps) results.push(await call(cmd, args));
  await report({ page: kind + " results", results });
})();
)js";

// One page serves the panel, the game and the hand-off address and tells them apart by its path.
// The helpers come first because the script calls report, shellReady and call, which it does not
// define itself.
const std::string kPage = "<!doctype html><html><head><meta charset=utf-8><script>" +
                          std::string(harness::kPageHelpers) + std::string(kPageScript) +
                          "</script></head><body>panel</body></html>";

// The old and the renewed token differ, so the vault's content shows whether a renewal was stored.
const std::string kOldToken = "stored-refresh-token-0001";
const std::string kRenewedToken = "renewed-refresh-token-0002";
const std::string kTicket = "ticket-0123456789abcdef";
// stderr_count compares whole lines, so this must match the shell's output to the letter.
constexpr std::string_view kSignedOutLine =
    "[velto-signin] signed out elsewhere: clearing this app's cookies and showing the sign-in wall";

std::optional<std::string> header(const json& request, std::string name) {
  const auto lower = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
  };
  // The object needs a name of its own: items() refers to it, and a temporary would be gone before
  // the loop ran.
  const json headers = request.value("headers", json::object());
  for (const auto& [key, value] : headers.items())
    if (lower(key) == lower(name)) return value.get<std::string>();
  return std::nullopt;
}

class SigninShellTest : public testing::Test {
 protected:
  // The body runs after the default member initialisers, so signin_dir already has its value here.
  // The vault entry stays the default one, which the shell under test uses as well.
  SigninShellTest() : context(shared_signin::default_signin_context()) { context.dir = signin_dir; }

  void SetUp() override {
    ASSERT_TRUE(shared_signin::vault_delete(context));
    // The hand-off address gets the same page as the panel, so it reports its load and stays
    // there; nothing in the page sends it on to the "next" address.
    standin.put_file(harness::panel_host(), "app/typing", kPage);
    standin.put_file(harness::panel_host(), "app/game", kPage);
    standin.put_file(harness::panel_host(), "api/sso/session", kPage);
    // Another engineer's test may still hold port 443 for a moment.
    platform::Status started = standin.start();
    // Forty further tries with three seconds between them come to about two minutes, besides the
    // time that the starts take themselves.
    for (int attempt = 0; !started && attempt < 40; ++attempt) {
      std::this_thread::sleep_for(3s);
      started = standin.start();
    }
    ASSERT_TRUE(started) << started.error();
  }
  void TearDown() override { (void)shared_signin::vault_delete(context); }

  // Each record starts with updated_at 5, so a greater value later means that the record was
  // written again.
  void store_record(const std::string& user, const std::string& token) const {
    ASSERT_TRUE(shared_signin::vault_write(context, SharedRecord{1, user, token, 5}.to_json()));
  }
  [[nodiscard]] std::optional<SharedRecord> stored() const {
    auto record = shared_signin::read_record(context);
    EXPECT_TRUE(record) << record.error();
    return record ? *record : std::nullopt;
  }

  void answer(const std::string& path, int status, const json& body) const {
    ASSERT_TRUE(
        standin.script({{"method", "POST"}, {"path", path}, {"status", status}, {"body", body.dump()}}));
  }
  // The host commands that the first document on the path runs, once.
  void queue_steps(const json& steps, const std::string& page_path = "/app/typing") const {
    // The answer is given once because a sign-out loads the same path again. If the steps were
    // still queued, the reloaded page would run forget a second time and start another round.
    ASSERT_TRUE(standin.script({{"method", "POST"},
                                {"path", "/app/once" + page_path},
                                {"status", 200},
                                {"times", 1},
                                {"headers", {{"Content-Type", "application/json"}}},
                                {"body", steps.dump()}}));
  }

  void start_shell(std::map<std::string, std::string> env = {}) {
    // emplace keeps a directory that the test passes itself.
    env.emplace("VELTO_SIGNIN_DIR", signin_dir.string());
    shell = std::make_unique<ShellProcess>(ShellProcess::Options{
        .args = {start_url}, .env = env, .unset = {"VELTO_SHARED_SIGNIN"}, .path_prefix = bin.path()});
    auto launched = shell->start();
    ASSERT_TRUE(launched) << launched.error();
  }

  // The index-th report of the page kind (0: the first), waiting for it.
  std::optional<json> report_of(const std::string& page, std::size_t index = 0,
                                std::chrono::milliseconds timeout = 40s) {
    std::optional<json> found;
    (void)harness::wait_until(
        [&] {
          // The count starts again at each poll, since the whole list of reports is read anew. It
          // goes up just for the wanted page: with panel, handoff, panel in the log, index 1 of
          // "panel" is the third report.
          std::size_t seen = 0;
          for (const auto& r : standin.reports())
            if (r.is_object() && r.value("page", "") == page && seen++ == index) {
              found = r;
              return true;
            }
          return false;
        },
        timeout);
    return found;
  }

  // The requests to the platform's sign-in endpoints and the hand-off page, oldest first.
  [[nodiscard]] std::vector<json> api_requests() const {
    // Keeps paths that begin with "/api/", which leaves out page loads under /app/ and the page's
    // own requests for its steps.
    std::vector<json> out;
    for (auto& r : standin.requests())
      if (r.value("path", "").rfind("/api/", 0) == 0) out.push_back(r);
    return out;
  }
  [[nodiscard]] std::vector<std::string> api_paths() const {
    std::vector<std::string> out;
    // Gives strings such as "POST /api/auth/refresh", so one comparison checks the methods, the
    // paths and their order.
    for (const auto& r : api_requests()) out.push_back(r.value("method", "") + " " + r.value("path", ""));
    return out;
  }

  [[nodiscard]] std::size_t stderr_count(std::string_view line) const {
    const auto lines = shell->stderr_lines();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), std::string(line)));
  }

  // The order of the members matters from here on: reg needs bin, and signin_dir and the server's
  // document root need root.
  ScratchFolder root, bin;
  // reg answers nothing: no installer language.
  StandInProgram reg{bin.path(), "reg", StandInProgram::Behaviour{.exit_code = 1}};
  // The folder is named but not created, so a test can tell from its existence whether the shell
  // made it.
  std::filesystem::path signin_dir = root.path() / "signin";
  shared_signin::SigninContext context;
  StandIn standin{{.docroot = root.path() / "www"}};
  // A start address from the command line, with its own query and fragment, so that it differs
  // from the built-in panel address.
  std::string start_url = harness::panel_url() + "&from=arg#f";
  // Comes last so that it is destroyed first, while the server and the folders that the shell uses
  // still exist.
  std::unique_ptr<ShellProcess> shell;
};

// Follows the good path through three requests, in which the stored token buys a new pair of
// tokens, the new access token buys a ticket, and the window opens with that ticket.
TEST_F(SigninShellTest, StoredRecordOpensTheTicketHandOff) {
  store_record("u1", kOldToken);
  answer("/api/auth/refresh", 200, {{"token", "renewed-access-A"}, {"refreshToken", kRenewedToken}});
  answer("/api/sso/ticket", 200, {{"ticket", kTicket}});
  start_shell();

  auto handoff = report_of("handoff");
  ASSERT_TRUE(handoff) << "the hand-off address was never opened";
  // The start address travels inside "next" with its path, query and fragment escaped. Unescaped,
  // "&from=arg" would become a parameter of the hand-off address and "#f" its fragment.
  EXPECT_EQ((*handoff)["href"],
            harness::web_origin() + "/api/sso/session?ticket=" + kTicket +
                "&next=%2Fapp%2Ftyping%3Fstandalone%3D1%26sv%3D2.5.0.18%26from%3Darg%23f");
  // The page is told the start address and not the hand-off address that it was loaded from.
  EXPECT_EQ((*handoff)["panel_url"], start_url);
  EXPECT_TRUE(shell->wait_for_stderr(
      std::regex("^\\[velto-signin\\] start: shared session \u2192 ticket hand-off$"), 60s));

  // Renew first, then the ticket for the renewed access token, then the page.
  EXPECT_EQ(api_paths(), (std::vector<std::string>{"POST /api/auth/refresh", "POST /api/sso/ticket",
                                                   "GET /api/sso/session"}));
  const auto requests = api_requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0]["body"], json({{"refreshToken", kOldToken}}).dump());
  // The access token comes from the refresh answer, which shows that the ticket request waited for
  // the renewal.
  EXPECT_EQ(header(requests[1], "Authorization"), "Bearer renewed-access-A");
  EXPECT_EQ(requests[1]["body"], R"({"panel":"meko-desktop"})");

  const auto record = stored();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->user_id, "u1");
  // The vault must hold the token from the refresh answer and no longer the one that was sent.
  EXPECT_EQ(record->refresh_token, kRenewedToken);
  EXPECT_GT(record->updated_at, 5);
  EXPECT_FALSE(std::filesystem::exists(signin_dir / "device.lock"));
  // Only the first address was the hand-off: no panel load came before it.
  EXPECT_FALSE(report_of("panel", 0, 1s));
}

// What the vault holds after a failed hand-off.
enum class VaultAfter { untouched, deleted, renewed, empty };

// An empty refresh or ticket means that no answer is scripted for that address. The word is what
// the shell prints in brackets, and requests lists what it may ask, in order.
struct FailureCase {
  std::string name;
  bool stored;
  std::optional<std::pair<int, json>> refresh;
  std::optional<std::pair<int, json>> ticket;
  std::string word;
  std::vector<std::string> requests;
  VaultAfter vault;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

// Stands above kFailureCases because the table copies it, and globals of one file are initialised
// in order.
const json kRenewed = {{"token", "renewed-access-A"}, {"refreshToken", kRenewedToken}};

// A 401 or 403 is a verdict on the session and deletes the record. A 500 is not, so the record
// stays even though the body carries tokens, and so it does after a 200 without an access token.
// The renewed token "short" cannot be stored, which gives no-vault and keeps the old record. When
// the ticket fails with 502, the renewal has already been stored and stays.
const FailureCase kFailureCases[] = {
    {"no_record", false, std::nullopt, std::nullopt, "no-record", {}, VaultAfter::empty},
    {"refresh_refused",
     true,
     std::pair{401, json::object()},
     std::nullopt,
     "refused",
     {"POST /api/auth/refresh"},
     VaultAfter::deleted},
    {"refresh_forbidden",
     true,
     std::pair{403, json::object()},
     std::nullopt,
     "refused",
     {"POST /api/auth/refresh"},
     VaultAfter::deleted},
    {"refresh_server_error",
     true,
     std::pair{500, json{{"token", "x"}, {"refreshToken", kRenewedToken}}},
     std::nullopt,
     "offline",
     {"POST /api/auth/refresh"},
     VaultAfter::untouched},
    {"refresh_reply_without_token",
     true,
     std::pair{200, json{{"refreshToken", kRenewedToken}}},
     std::nullopt,
     "offline",
     {"POST /api/auth/refresh"},
     VaultAfter::untouched},
    {"renewed_token_too_short",
     true,
     std::pair{200, json{{"token", "a"}, {"refreshToken", "short"}}},
     std::nullopt,
     "no-vault",
     {"POST /api/auth/refresh"},
     VaultAfter::untouched},
    {"ticket_refused",
     true,
     std::pair{200, kRenewed},
     std::pair{401, json::object()},
     "refused",
     {"POST /api/auth/refresh", "POST /api/sso/ticket"},
     VaultAfter::deleted},
    {"ticket_server_error",
     true,
     std::pair{200, kRenewed},
     std::pair{502, json::object()},
     "offline",
     {"POST /api/auth/refresh", "POST /api/sso/ticket"},
     VaultAfter::renewed},
};

class HandoffFailureTest : public SigninShellTest, public testing::WithParamInterface<FailureCase> {};

// Whatever goes wrong, the window must end up on the start address exactly as given, and a failed
// hand-off must not keep the panel from loading.
TEST_P(HandoffFailureTest, FallsBackToTheStartAddress) {
  const auto& param = GetParam();
  if (param.stored) store_record("u1", kOldToken);
  if (param.refresh) answer("/api/auth/refresh", param.refresh->first, param.refresh->second);
  if (param.ticket) answer("/api/sso/ticket", param.ticket->first, param.ticket->second);
  start_shell();

  auto panel = report_of("panel");
  ASSERT_TRUE(panel) << "the panel never loaded";
  EXPECT_EQ((*panel)["href"], start_url);
  EXPECT_EQ((*panel)["panel_url"], start_url);
  // The word goes into the pattern unescaped, so a case's word must not contain characters with a
  // meaning in a regular expression.
  EXPECT_TRUE(shell->wait_for_stderr(
      std::regex("^\\[velto-signin\\] start: own sign-in \\(" + param.word + "\\)$"), 60s))
      << "no own-sign-in line with " << param.word;
  // The list is compared as a whole, so it also shows where the shell stopped: after a refused
  // refresh there is no ticket request.
  EXPECT_EQ(api_paths(), param.requests);

  const auto record = stored();
  switch (param.vault) {
    case VaultAfter::empty:
    case VaultAfter::deleted:
      EXPECT_FALSE(record);
      break;
    case VaultAfter::untouched:
      ASSERT_TRUE(record);
      // All four fields are compared, so a rewrite with the same token but a newer time would fail
      // as well.
      EXPECT_EQ(*record, (SharedRecord{1, "u1", kOldToken, 5}));
      break;
    case VaultAfter::renewed:
      ASSERT_TRUE(record);
      EXPECT_EQ(record->refresh_token, kRenewedToken);
      break;
  }
  // The lock was taken (its directory made) and given back.
  EXPECT_TRUE(std::filesystem::is_directory(signin_dir));
  // A lock file left behind on one of the failure paths would hold up the other programs that
  // share this folder.
  EXPECT_FALSE(std::filesystem::exists(signin_dir / "device.lock"));
}

INSTANTIATE_TEST_SUITE_P(Failures, HandoffFailureTest, testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(SigninShellTest, SwitchedOffNeitherHandsOffNorWatches) {
  store_record("u1", kOldToken);
  // The spaces around the 0 are deliberate: the value must count as off with them too.
  start_shell({{"VELTO_SHARED_SIGNIN", " 0 "}});
  auto panel = report_of("panel");
  ASSERT_TRUE(panel);
  EXPECT_EQ((*panel)["href"], start_url);
  EXPECT_TRUE(shell->wait_for_stderr(std::regex("^\\[velto-signin\\] start: off$"), 60s));
  EXPECT_TRUE(api_paths().empty());
  // With the feature off the shell does not even create the folder, which is why the test makes it
  // before it writes a marker.
  EXPECT_FALSE(std::filesystem::exists(signin_dir));

  // A sign-out elsewhere is not watched for.
  std::filesystem::create_directories(signin_dir);
  // The stream is a temporary and closes at the end of the statement, so the marker is complete
  // before the wait begins.
  std::ofstream(signin_dir / "signed-out-at") << shared_signin::now_ms() << "\n";
  // That nothing happens can be shown only by waiting; the time has to be long enough for a
  // running watch to have acted.
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(stderr_count(kSignedOutLine), 0u);
  EXPECT_FALSE(report_of("panel", 1, 0ms));
}

// The page hands over its access token, and the shell turns it into a ticket and the ticket into a
// session of its own. The record is made from the user id and refresh token of that last answer.
TEST_F(SigninShellTest, MintFromThePanelStoresTheRecord) {
  answer("/api/sso/ticket", 200, {{"ticket", "ticket-from-access-0001"}});
  answer("/api/sso/client-session", 200,
         {{"user", {{"id", "u-77"}}},
          {"token", "session-access"},
          {"refreshToken", "session-refresh-token-01"}});
  // The state is asked before and after the mint, so the results show the change from false to
  // true within one page load.
  queue_steps(json::array({json::array({"velto_signin_state", json::object()}),
                           json::array({"velto_signin_mint", {{"access", "page-access-token"}}}),
                           json::array({"velto_signin_state", json::object()})}));
  start_shell();

  auto results = report_of("panel results");
  ASSERT_TRUE(results) << "the panel never ran its steps";
  EXPECT_EQ((*results)["results"], json::parse(R"([{"ok":true,"value":{"signed_in":false}},
                                                  {"ok":true,"value":true},
                                                  {"ok":true,"value":{"signed_in":true}}])"));
  // The pattern takes whichever mint line comes first, so on a failure the comparison prints what
  // the shell really said.
  EXPECT_EQ(shell->wait_for_stderr(std::regex("^\\[velto-signin\\] mint: .*$"), 60s),
            "[velto-signin] mint: shared record written");

  const auto record = stored();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->user_id, "u-77");
  EXPECT_EQ(record->refresh_token, "session-refresh-token-01");

  std::vector<json> calls;
  // Filters out the hand-off page, so that what remains are the two calls that the mint itself
  // makes.
  for (const auto& r : api_requests())
    if (r["path"] != "/api/sso/session") calls.push_back(r);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["path"], "/api/sso/ticket");
  EXPECT_EQ(header(calls[0], "Authorization"), "Bearer page-access-token");
  EXPECT_EQ(calls[1]["path"], "/api/sso/client-session");
  EXPECT_EQ(calls[1]["body"], R"({"ticket":"ticket-from-access-0001"})");
  EXPECT_FALSE(std::filesystem::exists(signin_dir / "device.lock"));
}

// The page brings a ticket of its own, so the first request goes straight to the client session.
// The leading space must reach the platform, which a trimming step on the way would break.
TEST_F(SigninShellTest, ShareFromThePanelSendsTheTicketAsGiven) {
  answer(
      "/api/sso/client-session", 200,
      {{"user", {{"id", "u-88"}}}, {"token", "session-access"}, {"refreshToken", "shared-refresh-token-02"}});
  queue_steps(json::array({json::array({"velto_signin_share", {{"ticket", " lead-space-ticket-01"}}})}));
  start_shell();

  auto results = report_of("panel results");
  ASSERT_TRUE(results) << "the panel never ran its steps";
  EXPECT_EQ((*results)["results"], json::parse(R"([{"ok":true,"value":true}])"));
  EXPECT_TRUE(shell->wait_for_stderr(std::regex("^\\[velto-signin\\] adopt: shared record written$"), 60s));
  const auto record = stored();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->user_id, "u-88");
  const auto requests = api_requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0]["path"], "/api/sso/client-session");
  EXPECT_EQ(requests[0]["body"], R"({"ticket":" lead-space-ticket-01"})");
}

TEST_F(SigninShellTest, RefusedMintKeepsTheFormerRecord) {
  // The stored record's hand-off finds the platform without a refresh answer (404): offline,
  // and the record stays for the page's mint to fail against.
  store_record("u1", kOldToken);
  // A 403 for the ticket refuses the mint, yet the record must stay. This differs from the start,
  // where a refused ticket deletes it, because here the refused token was the page's and not the
  // record's.
  answer("/api/sso/ticket", 403, json::object());
  queue_steps(json::array({json::array({"velto_signin_mint", {{"access", "page-access-token"}}})}));
  start_shell();

  auto results = report_of("panel results");
  ASSERT_TRUE(results) << "the panel never ran its steps";
  EXPECT_EQ((*results)["results"], json::parse(R"([{"ok":false,"error":"refused"}])"));
  EXPECT_TRUE(shell->wait_for_stderr(std::regex("^\\[velto-signin\\] mint: refused$"), 60s));
  const auto record = stored();
  ASSERT_TRUE(record);
  // Compares the whole record, so neither the failed start nor the refused mint may have written
  // anything.
  EXPECT_EQ(*record, (SharedRecord{1, "u1", kOldToken, 5}));
}

// Checks both halves of a sign-out made in this program: the command removes the record, raises
// the stamp and tells the platform, and then the watch reloads the window.
TEST_F(SigninShellTest, ForgetFromThePanelSignsOutAndTheWatchReloadsTheStartAddress) {
  store_record("u1", kOldToken);
  answer("/api/auth/logout", 200, json::object());
  queue_steps(json::array({json::array({"velto_signin_forget", json::object()})}));
  start_shell();

  auto results = report_of("panel results");
  ASSERT_TRUE(results) << "the panel never ran its steps";
  EXPECT_EQ((*results)["results"], json::parse(R"([{"ok":true,"value":true}])"));
  EXPECT_FALSE(stored());
  EXPECT_GT(shared_signin::signed_out_at(signin_dir), 0);
  std::vector<json> logouts;
  for (const auto& r : api_requests())
    if (r["path"] == "/api/auth/logout") logouts.push_back(r);
  ASSERT_EQ(logouts.size(), 1u);
  // json objects keep their keys sorted, so the dump puts "everywhere" first and can be compared
  // as text.
  EXPECT_EQ(logouts[0]["body"], json({{"everywhere", true}, {"refreshToken", kOldToken}}).dump());

  // This program's own watch acts on the raised stamp: cleared, and the start address again.
  auto reloaded = report_of("panel", 1, 60s);
  ASSERT_TRUE(reloaded) << "the main window was not reloaded";
  EXPECT_EQ((*reloaded)["href"], start_url);
  // The first load set the mark, and the page reads it before setting it again, so null means that
  // the storage was emptied in between.
  EXPECT_EQ((*reloaded)["mark"], nullptr) << "the page's storage survived the clearing";
  EXPECT_TRUE(shell->wait_for_stderr(std::regex("^\\[velto-signin\\] forget: record removed$"), 60s));
  // The forget and the watch's own reaction must together give one clearing, not two.
  EXPECT_EQ(stderr_count(kSignedOutLine), 1u);
}

// The panel opens a second window, which then signs out. The steps are queued by path, so each
// window gets its own, and the panel's are used up by the time it reloads.
TEST_F(SigninShellTest, ForgetFromAGameWindowReloadsOnlyTheMainWindow) {
  queue_steps(json::array({json::array(
      {"velto_open_window", {{"url", harness::web_origin() + "/app/game"}, {"label", "velto-battle-1"}}})}));
  queue_steps(json::array({json::array({"velto_signin_forget", json::object()})}), "/app/game");
  start_shell();

  auto opened = report_of("panel results");
  ASSERT_TRUE(opened) << "the panel never ran its steps";
  ASSERT_EQ((*opened)["results"], json::parse(R"([{"ok":true,"value":null}])"));
  // No record: nothing removed, but the stamp is raised all the same.
  auto forgot = report_of("/app/game results");
  ASSERT_TRUE(forgot) << "the game window never ran its steps";
  // The value tells whether a record was removed, so false is still a success.
  EXPECT_EQ((*forgot)["results"], json::parse(R"([{"ok":true,"value":false}])"));
  EXPECT_GT(shared_signin::signed_out_at(signin_dir), 0);

  auto reloaded = report_of("panel", 1, 60s);
  ASSERT_TRUE(reloaded) << "the main window was not reloaded";
  EXPECT_EQ((*reloaded)["href"], start_url);
  EXPECT_EQ(stderr_count(kSignedOutLine), 1u);
  // A reload of the game window could come later than that of the main window, so it gets some
  // time before its absence is checked.
  std::this_thread::sleep_for(3s);
  EXPECT_FALSE(report_of("/app/game", 1, 0ms)) << "the game window was reloaded";
}

// Here the command itself clears and reloads, and it goes to the built-in panel address, without
// the "&from=arg#f" of the start address that the watch uses.
TEST_F(SigninShellTest, ForgetHereReloadsThePanelAddressAndTheWatchStaysQuiet) {
  queue_steps(json::array({json::array({"velto_signin_forget_here", json::object()})}));
  start_shell();

  auto reloaded = report_of("panel", 1);
  ASSERT_TRUE(reloaded) << "the main window was not reloaded";
  EXPECT_EQ((*reloaded)["href"], harness::panel_url());
  EXPECT_EQ((*reloaded)["mark"], nullptr) << "the page's storage survived the clearing";
  EXPECT_TRUE(shell->wait_for_stderr(
      std::regex("^\\[velto-signin\\] forget: this app clears its cookies now$"), 60s));
  EXPECT_TRUE(shell->wait_for_stderr(std::regex("^\\[velto-signin\\] forget: no record$"), 60s));
  // The stamp is raised all the same, although there was no record, so that other programs learn
  // of the sign-out.
  EXPECT_GT(shared_signin::signed_out_at(signin_dir), 0);
  // The command took this sign-out as known: the watch does not clear and reload again.
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(stderr_count(kSignedOutLine), 0u);
  // Index 2 would be a third load: the first start, the command's reload, and one more that the
  // watch must not cause.
  EXPECT_FALSE(report_of("panel", 2, 0ms));
}

TEST_F(SigninShellTest, SignOutElsewhereClearsAndReloadsTheStartAddress) {
  // No record is needed. As the no_record case shows, the start makes the shared folder anyway, so
  // the marker can be written into it below.
  start_shell();
  auto first = report_of("panel");
  ASSERT_TRUE(first) << "the panel never loaded";
  // The first load leaves a mark in the page's storage, which only the clearing removes.
  std::this_thread::sleep_for(2s);
  // If the window had already reloaded by itself, the report at index 1 below would not prove
  // anything about the marker.
  ASSERT_FALSE(report_of("panel", 1, 0ms)) << "the main window reloaded on its own";

  // Another program of the platform signs out everywhere.
  std::ofstream(signin_dir / "signed-out-at") << shared_signin::now_ms() << "\n";
  auto reloaded = report_of("panel", 1, 60s);
  ASSERT_TRUE(reloaded) << "the main window was not reloaded";
  EXPECT_EQ((*reloaded)["href"], start_url);
  EXPECT_EQ((*reloaded)["mark"], nullptr) << "the page's storage survived the clearing";
  // Counted once here and again after a pause, which shows that the watch remembers the stamp it
  // has acted on.
  EXPECT_EQ(stderr_count(kSignedOutLine), 1u);

  // The same stamp seen again later changes nothing.
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(stderr_count(kSignedOutLine), 1u);
  EXPECT_FALSE(report_of("panel", 2, 0ms));
}

TEST_F(SigninShellTest, MarkerFromBeforeTheStartIsNotNews) {
  std::filesystem::create_directories(signin_dir);
  // Written before the shell starts, so the stamp is there when the watch begins. It must be taken
  // as the starting point, or each start after an old sign-out would clear the cookies again.
  std::ofstream(signin_dir / "signed-out-at") << shared_signin::now_ms() << "\n";
  start_shell();
  ASSERT_TRUE(report_of("panel")) << "the panel never loaded";
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(stderr_count(kSignedOutLine), 0u);
  // The panel has loaded once, and a report at index 1 would mean that the old marker caused a
  // reload.
  EXPECT_FALSE(report_of("panel", 1, 0ms));
}

}  // namespace
