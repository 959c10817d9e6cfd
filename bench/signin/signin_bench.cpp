// Prints what the shared sign-in's local steps cost. The lock figures are for a folder on
// the machine's temporary file system: a take nobody else holds, and the wait of a second taker
// that asks while another program holds the lock, from the holder's release to its own take.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "device_lock.h"
#include "shared_record.h"
#include "signout_marker.h"

namespace {

std::filesystem::path bench_dir() {
  static const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("signin-bench-" + std::to_string(::getpid()));
  return dir;
}

void BM_LockTakeAndRelease(benchmark::State& state) {
  for (auto _ : state) {
    auto lock = shared_signin::lock_device(bench_dir(), std::chrono::seconds(10));
    if (!lock) {
      state.SkipWithError("the lock was not taken");
      break;
    }
    benchmark::DoNotOptimize(lock->held());
  }
}
BENCHMARK(BM_LockTakeAndRelease)->UseRealTime();

// The holder keeps the lock a little while after the second taker has asked, so the second is
// waiting in its retries when the lock comes free; the figure is the time from the release to
// the second take.
void BM_LockSecondTakerWait(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    auto first = shared_signin::lock_device(bench_dir(), std::chrono::seconds(10));
    if (!first) {
      state.SkipWithError("the lock was not taken");
      break;
    }
    std::atomic<bool> asking = false;
    std::atomic<bool> taken_ok = false;
    Clock::time_point taken;
    std::thread second([&] {
      asking = true;
      auto lock = shared_signin::lock_device(bench_dir(), std::chrono::seconds(10));
      taken = Clock::now();
      taken_ok = lock.has_value();
    });
    while (!asking) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
    const auto released = Clock::now();
    first->release();
    second.join();
    if (!taken_ok) {
      state.SkipWithError("the second taker did not get the lock");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(taken - released).count());
  }
}
// Held 5 ms and 100 ms after the second asks.
BENCHMARK(BM_LockSecondTakerWait)
    ->Arg(5)
    ->Arg(100)
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

void BM_ParseRecordObject(benchmark::State& state) {
  const std::string text =
      shared_signin::SharedRecord{1, std::string(64, 'u'), std::string(1150, 'T'), 1700000000000}.to_json();
  for (auto _ : state) benchmark::DoNotOptimize(shared_signin::parse_record(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseRecordObject);

void BM_RecordToJson(benchmark::State& state) {
  const shared_signin::SharedRecord record{1, std::string(64, 'u'), std::string(1150, 'T'), 1700000000000};
  for (auto _ : state) benchmark::DoNotOptimize(record.to_json());
}
BENCHMARK(BM_RecordToJson);

void BM_ParseMarker(benchmark::State& state) {
  const std::string text = " 1767139200000\n";
  for (auto _ : state) benchmark::DoNotOptimize(shared_signin::parse_marker(text));
}
BENCHMARK(BM_ParseMarker);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(bench_dir());
  return 0;
}
