// A process that competes for the device lock, for the lock tests.
//
//   lock_contender cycle DIR ROUNDS   take and release the lock ROUNDS times, adding one to
//                                     DIR/counter each time it holds it
//   lock_contender hold DIR MS        wait for DIR/go, take the lock once and hold it MS ms
//
// While it holds the lock it keeps DIR/inside, created exclusively: finding it already there
// means two holders at once. Exit codes: 0 done, 3 two holders seen, 4 the lock was not taken,
// 5 bad arguments.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "device_lock.h"
#include "platform/files.h"

namespace {

constexpr int kOverlap = 3;
constexpr int kNoLock = 4;

// Runs one turn as the holder; 0 when no other holder was seen.
template <class Work>
int hold_once(const std::filesystem::path& dir, Work work) {
  auto lock = shared_signin::lock_device(dir, std::chrono::seconds(60));
  if (!lock) return kNoLock;
  const std::filesystem::path inside = dir / "inside";
  auto mine = platform::create_new_file(inside, "");
  if (!mine) return kOverlap;
  work();
  (void)platform::remove_file(inside);
  return 0;
}

void add_one(const std::filesystem::path& counter) {
  const auto text = platform::read_file(counter);
  const long value = text ? std::strtol(text->c_str(), nullptr, 10) : 0;
  (void)platform::write_file(counter, std::to_string(value + 1));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 5;
  const std::string mode = argv[1];
  const std::filesystem::path dir = argv[2];
  const long number = std::strtol(argv[3], nullptr, 10);
  if (mode == "cycle") {
    for (long round = 0; round < number; ++round) {
      if (const int code = hold_once(dir, [&] { add_one(dir / "counter"); }); code != 0) return code;
    }
    return 0;
  }
  if (mode == "hold") {
    // Spin rather than sleep, so that every contender starts within a few microseconds.
    while (!std::filesystem::exists(dir / "go")) std::this_thread::yield();
    return hold_once(dir, [&] { std::this_thread::sleep_for(std::chrono::milliseconds(number)); });
  }
  return 5;
}
