// Round trips of a trivial host command (velto_tovani_cancel with no download) from a page at
// the panel's remote address, through the shell's real permission check, router and
// dispatcher, beside a bare echo through the engine's own script-message channel in the same
// page: one call after the other, and 100 calls in flight at a time.
//
//   tests/env/session build-bench/bench/webshell/webshell_ipc_bench [calls, default 5000] [runs, default 3]

#include <velto/edition.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "page_road.h"

namespace {

// The first call must answer null, or the page stops with an error; then one sequential pass runs
// with its figures thrown away, so that neither road pays for a cold start. With 5000 calls,
// sequential takes 100 blocks of 50 on each road. Both timers divide by the calls really made: 120
// asked for become 2 blocks, and the divisor is 100. In inFlight a batch of 100 must finish before
// the next begins, and the figure is elapsed time shared among the calls, not the wait of one
// call: a batch of 2 ms counts as 20 us each.
constexpr const char* kPage = R"html(<!doctype html><script>
const CALLS = __CALLS__;
const RUNS = __RUNS__;
const FLIGHT = 100;
(async () => {
  const result = window.webkit.messageHandlers.benchResult;
  try {
    const bare = window.webkit.messageHandlers.benchEcho;
    const invoke = window.__VELTO_SHELL__.core.invoke;
    const shell = () => invoke("velto_tovani_cancel", {});
    const echo = () => bare.postMessage({ n: 1 });
    const answer = await shell();
    if (answer !== null) throw new Error("velto_tovani_cancel answered " + JSON.stringify(answer));
    // Microseconds a call for each road, timed in blocks of 50 calls taken in turn, so that a
    // change of the machine's load meets both roads alike.
    const sequential = async (roads) => {
      const spent = roads.map(() => 0);
      const blocks = Math.max(1, Math.round(CALLS / 50));
      for (let block = 0; block < blocks; ++block) {
        for (let r = 0; r < roads.length; ++r) {
          const start = performance.now();
          for (let i = 0; i < 50; ++i) await roads[r]();
          spent[r] += performance.now() - start;
        }
      }
      return spent.map((ms) => ms * 1000 / (blocks * 50));
    };
    const inFlight = async (call) => {
      const rounds = Math.max(1, Math.round(CALLS / FLIGHT));
      const start = performance.now();
      for (let r = 0; r < rounds; ++r) await Promise.all(Array.from({ length: FLIGHT }, call));
      return (performance.now() - start) * 1000 / (rounds * FLIGHT);
    };
    await sequential([shell, echo]);
    const figures = { shell: [], bare: [], shellFlight: [], bareFlight: [] };
    for (let run = 0; run < RUNS; ++run) {
      const [oneShell, oneBare] = await sequential([shell, echo]);
      figures.shell.push(oneShell);
      figures.bare.push(oneBare);
      figures.shellFlight.push(await inFlight(shell));
      figures.bareFlight.push(await inFlight(echo));
    }
    await result.postMessage(JSON.stringify(figures));
  } catch (error) {
    await result.postMessage(JSON.stringify({ error: String(error) }));
  }
})();
</script>)html";

// Replaces the first occurrence only, and throws if the key is not in the text, so each
// placeholder must stand in the page once.
std::string with(std::string text, const std::string& key, int value) {
  text.replace(text.find(key), key.size(), std::to_string(value));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::string address = std::string(velto::edition::kWebOrigin) + "/app/typing?standalone=1";
  // The inner call fills in the calls and the outer one the runs. An error the page itself posts
  // comes back here as a failed result too, so figures below always holds the page's lists.
  auto figures = bench::run_page(with(with(kPage, "__CALLS__", calls), "__RUNS__", runs), address);
  if (!figures) {
    std::fprintf(stderr, "%s\n", figures.error().c_str());
    return 1;
  }
  std::printf("host command round trips from %s, %d calls a run, %d runs (min / median)\n", address.c_str(),
              calls, runs);
  // The key must be one of the names in the page's figures object, since at throws for a missing
  // one. The values are microseconds, so least is the best run. The spread is returned for the
  // ratios below.
  const auto row = [&](const char* what, const char* key) {
    const auto values = bench::spread_of(figures->at(key).get<std::vector<double>>());
    std::printf("  %-44s %8.1f / %8.1f us a call\n", what, values.least, values.median);
    return values;
  };
  const auto shell = row("velto_tovani_cancel, one after the other", "shell");
  const auto bare = row("bare engine echo, one after the other", "bare");
  const auto shell_flight = row("velto_tovani_cancel, 100 in flight", "shellFlight");
  const auto bare_flight = row("bare engine echo, 100 in flight", "bareFlight");
  // Costs are divided here, so a value above 1 is what the shell's road adds: 30 us against 20 us
  // prints 1.50.
  std::printf("  shell / bare echo, one after the other:      %8.2f x (median)\n",
              shell.median / bare.median);
  std::printf("  shell / bare echo, 100 in flight:            %8.2f x (median)\n",
              shell_flight.median / bare_flight.median);
  return 0;
}
