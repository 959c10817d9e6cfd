// Prints what the shared sign-in's local steps cost. The lock figures are for a folder on
// the machine's temporary file system; with two threads each take may wait out a holder.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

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
BENCHMARK(BM_LockTakeAndRelease)->Threads(1)->Threads(2)->UseRealTime();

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
