// The cost of the road of one host command before its body: resolving the check table (once at
// start-up), the check for granted and refused callers, and the dispatcher's name matching.
//
//   host_road_bench [rounds, default 200000]

#include <velto/edition.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "main/app_config.h"
#include "main/dispatcher.h"
#include "webshell/acl.h"

namespace {

using Clock = std::chrono::steady_clock;

// The clock is read on entry, so the figure is the average over the whole loop, with the loop and
// the writes to sink included: 2 ms over 200000 rounds gives 10 ns.
double nanoseconds_per(Clock::time_point start, long rounds) {
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / static_cast<double>(rounds);
}

// Keeps the optimiser from dropping a loop whose results are not used.
volatile std::size_t sink = 0;

}  // namespace

int main(int argc, char** argv) {
  const long rounds = argc > 1 ? std::atol(argv[1]) : 200000;

  auto start = Clock::now();
  constexpr int kBuilds = 20;
  // Each pass builds the table anew; adding the size of its allowed list to sink keeps the build
  // from being dropped.
  for (int i = 0; i < kBuilds; ++i) sink = sink + shell::build_access_control()->allowed().size();
  std::printf("resolve check table (122 commands):   %10.0f ns\n", nanoseconds_per(start, kBuilds));

  // One table serves all the checks below, so their figures hold none of the cost of resolving it.
  const auto acl = shell::build_access_control();
  struct Call {
    const char* what;
    std::string command, window, url;
  };
  // The refused rows differ in what is wrong: the page, the window or the command name. The loop
  // does not compare the answer with the label, so a change of the access rules has to be carried
  // over to these rows by hand.
  const std::vector<Call> calls = {
      {"granted, panel page", "velto_tovani_chunk", "main", std::string(velto::edition::kPanelUrl)},
      {"granted, local page", "velto_app_ready", "main", "brellix-app://localhost/index.html"},
      {"granted, platform subdomain", "plugin:event|listen", "velto-battle-1",
       "https://x." + std::string(velto::edition::kPlatformDomain) + "/a/b?c=d"},
      {"refused, foreign page", "velto_app_ready", "main", "https://foreign.localhost/"},
      {"refused, window", "velto_app_ready", "velto-game", std::string(velto::edition::kPanelUrl)},
      {"refused, unknown name", "velto_nothing", "main", std::string(velto::edition::kPanelUrl)},
  };
  for (const auto& call : calls) {
    // The page is classified before the clock starts, so the figure covers the check alone.
    const auto page = webshell::classify_page(call.url, shell::kAppScheme);
    start = Clock::now();
    for (long i = 0; i < rounds; ++i)
      sink = sink + acl->check(call.command, call.window, call.window, page).has_value();
    std::printf("check, %-28s %10.1f ns\n", (std::string(call.what) + ":").c_str(),
                nanoseconds_per(start, rounds));
  }

  const std::vector<std::string> names = {
      "velto_signin_state", "velto_signin_forget_here", "tts_stop", "velto_gate_shw", "meko_devtools", "x"};
  for (const auto& name : names) {
    start = Clock::now();
    // A found name adds 1 to sink and a miss adds 0, so hits and misses are timed alike.
    for (long i = 0; i < rounds; ++i) sink = sink + (shell::command_table().find(name) != nullptr);
    std::printf("match %-30s %10.1f ns\n", (name + ":").c_str(), nanoseconds_per(start, rounds));
  }
  return 0;
}
