// Nanoseconds per parse of the addresses the shell handles most, and of the costlier host kinds.
#include <benchmark/benchmark.h>

#include <string>

#include "weburl/url.h"

namespace {

// Repeats the 64-character alphabet to 400 characters, six full passes and 16 more, so the long
// input is the same on every run.
std::string hand_off_address() {
  std::string ticket;
  for (int i = 0; i < 400; ++i)
    ticket += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"[i % 64];
  return "https://app.velto.ir/api/sso/session?ticket=" + ticket + "&next=%2Fapp%2Ftyping";
}

void parse_address(benchmark::State& state, const std::string& input) {
  for (auto _ : state) {
    auto url = weburl::parse(input);
    benchmark::DoNotOptimize(url);
  }
  // Lets the report give bytes per second, which makes short and long addresses comparable.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void parse_and_serialize(benchmark::State& state, const std::string& input) {
  for (auto _ : state) {
    // The result is dereferenced unchecked, so register only addresses that parse.
    auto href = weburl::parse(input)->href();
    benchmark::DoNotOptimize(href);
  }
}

// Must stay above the registrations: they copy it during static initialisation, which runs in
// order of definition within a file.
const std::string kPanel = "https://app.velto.ir/app/typing?standalone=1&sv=2.5.0.18";

BENCHMARK_CAPTURE(parse_address, panel, kPanel);
BENCHMARK_CAPTURE(parse_address, hand_off, hand_off_address());
BENCHMARK_CAPTURE(parse_address, international_domain,
                  std::string("https://b\xC3\xBC"
                              "cher.example/app/typing"));
BENCHMARK_CAPTURE(parse_address, ipv6, std::string("https://[2001:db8::ff00:42:8329]:8443/app/typing"));
// An absolute address whose dot segments resolve to the path /a/c/d.
BENCHMARK_CAPTURE(parse_address, relative_with_dots, std::string("https://app.velto.ir/a/b/../c/./d?x#y"));
BENCHMARK_CAPTURE(parse_and_serialize, panel, kPanel);

}  // namespace

BENCHMARK_MAIN();
