// How fast a download's chunks reach the disk. First the road users pay for: a page at the
// platform's remote address hands 2 MiB of data a chunk (as the install bridge sends it, base64
// in velto_tovani_chunk) through the shell's real channel, check and dispatcher into the file,
// beside the same text sent through the engine's bare script-message channel in the same page;
// the page also times the bridge's two base64 encoders. Then the host's share alone: decoding
// and appending the same amount, beside `base64 -d` of GNU coreutils into a file.
//
//   tests/env/session build-bench/bench/tovani/tovani_chunk_bench [decoded MiB, default 128] [runs, default
//   3]

#include <velto/edition.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "page_road.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "tovani/base64.h"
#include "tovani/download.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunkText = 2 * 1024 * 1024;  // base64 characters per chunk
// Four base64 characters carry three bytes, so 2097152 characters hold 1572864 bytes. That number
// divides by 3, so a chunk needs no padding, and by 8, so the random fill in main ends on a whole
// word.
constexpr std::size_t kChunkBytes = kChunkText / 4 * 3;

// Packs three bytes into 24 bits and writes them as four 6-bit indexes into the alphabet: "Man" is
// 0x4D616E, which splits into 19, 22, 5 and 46 and gives "TWFu". It writes no padding and encodes
// whole groups of three only, so the input length must be a multiple of 3, as kChunkBytes is.
std::string encode_base64(const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve(bytes.size() / 3 * 4 + 4);
  for (std::size_t i = 0; i + 3 <= bytes.size(); i += 3) {
    const unsigned bits = static_cast<unsigned char>(bytes[i]) << 16 |
                          static_cast<unsigned char>(bytes[i + 1]) << 8 |
                          static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[bits >> 18 & 63];
    out += kAlphabet[bits >> 12 & 63];
    out += kAlphabet[bits >> 6 & 63];
    out += kAlphabet[bits & 63];
  }
  return out;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Counts in millions of bytes, not MiB: 1572864 bytes in 0.01 s are 157.3 MB/s.
double mb_per_s(std::size_t bytes, double seconds) {
  return static_cast<double>(bytes) / 1e6 / seconds;
}

// The page makes all its texts before any timing, so the channel figures hold no encoding. Random
// bytes are drawn in steps of 65536 because getRandomValues refuses more in one call. Begin and
// cancel stand outside the timed part, and each chunk is awaited before the next is sent. The last
// answer must equal CHUNKS * SIZE, 134217728 for 64 chunks, or the run throws. An encoder figure
// is the time of 8 passes divided by 8, so it stands for one 2 MiB encode. A failure is posted as
// an object with an "error" key in place of the figures.
constexpr const char* kPage = R"html(<!doctype html><script>
const CHUNKS = __CHUNKS__;
const RUNS = __RUNS__;
const SIZE = 2 * 1024 * 1024;
(async () => {
  const result = window.webkit.messageHandlers.benchResult;
  try {
    const bare = window.webkit.messageHandlers.benchEcho;
    const invoke = window.__VELTO_SHELL__.core.invoke;
    const bytes = new Uint8Array(SIZE);
    for (let at = 0; at < SIZE; at += 65536) crypto.getRandomValues(bytes.subarray(at, at + 65536));
    // The bridge's encoder where the engine has none of its own.
    const sliced = (data) => {
      let text = "";
      for (let at = 0; at < data.length; at += 0x8000) {
        text += String.fromCharCode.apply(null, data.subarray(at, at + 0x8000));
      }
      return btoa(text);
    };
    const native = typeof Uint8Array.prototype.toBase64 === "function";
    if (native && bytes.toBase64() !== sliced(bytes)) throw new Error("the two encoders differ");
    // A text of its own for each chunk, as the install bridge makes one, in both channels.
    const texts = [];
    for (let i = 0; i < CHUNKS; ++i) {
      const chunk = new Uint8Array(SIZE);
      for (let at = 0; at < SIZE; at += 65536) crypto.getRandomValues(chunk.subarray(at, at + 65536));
      texts.push(sliced(chunk));
    }
    const elapsed = async (work) => {
      const start = performance.now();
      await work();
      return (performance.now() - start) / 1000;
    };
    const figures = { native, sliced: [], nativeEncode: [], shell: [], bare: [] };
    for (let run = 0; run < RUNS; ++run) {
      figures.sliced.push(await elapsed(() => { for (let i = 0; i < 8; ++i) sliced(bytes); }) / 8);
      if (native) figures.nativeEncode.push(await elapsed(() => { for (let i = 0; i < 8; ++i) bytes.toBase64(); }) / 8);
      await invoke("velto_tovani_begin", { filename: "bench.exe", total: null });
      let received = 0;
      figures.shell.push(await elapsed(async () => {
        for (let i = 0; i < CHUNKS; ++i) received = await invoke("velto_tovani_chunk", { data: texts[i] });
      }));
      if (received !== CHUNKS * SIZE) throw new Error("the file has " + received + " bytes");
      await invoke("velto_tovani_cancel", {});
      figures.bare.push(await elapsed(async () => {
        for (let i = 0; i < CHUNKS; ++i) await bare.postMessage(texts[i]);
      }));
    }
    await result.postMessage(JSON.stringify(figures));
  } catch (error) {
    await result.postMessage(JSON.stringify({ error: String(error) }));
  }
})();
</script>)html";

// Fills in the first place where the key stands and no other, so a placeholder must occur once in
// the page. The key has to be there: for a missing one find gives npos and replace throws.
std::string with(std::string text, const std::string& key, std::size_t value) {
  text.replace(text.find(key), key.size(), std::to_string(value));
  return text;
}

// The page's road; false when it could not run (no display, say).
bool page_figures(std::size_t chunks, int runs) {
  const std::string address = std::string(velto::edition::kWebOrigin) + "/app/tovani-desktop/store";
  auto figures = bench::run_page(with(with(kPage, "__CHUNKS__", chunks), "__RUNS__", runs), address);
  if (!figures) {
    std::fprintf(stderr, "the page road did not run: %s\n", figures.error().c_str());
    return false;
  }
  // Counts the data and not the characters sent: 64 chunks are 134217728 bytes, though each chunk
  // travels as 2796204 base64 characters. The 2 MiB here must stay equal to SIZE in the page.
  const std::size_t data = chunks * 2 * 1024 * 1024;
  // Turns the page's list of seconds into MB/s. After this, least holds the highest throughput,
  // since it comes from the shortest time, which is why the rows below print it as the best.
  const auto throughput = [&](const char* key, std::size_t bytes) {
    auto seconds = bench::spread_of(figures->at(key).get<std::vector<double>>());
    // The least time is the best throughput.
    return bench::Spread{mb_per_s(bytes, seconds.median), mb_per_s(bytes, seconds.least)};
  };
  std::printf("page to file: %zu chunks of 2 MiB from %s, %d runs (best / median, MB/s of data)\n", chunks,
              address.c_str(), runs);
  const auto shell = throughput("shell", data);
  const auto bare = throughput("bare", data);
  std::printf("  velto_tovani_chunk into the file:     %8.1f / %8.1f\n", shell.least, shell.median);
  std::printf("  bare engine channel, same text:       %8.1f / %8.1f\n", bare.least, bare.median);
  // This divides throughputs, so a value above 1 means that the shell's road was the faster one:
  // 300 against 400 MB/s prints 0.75.
  std::printf("  shell / bare channel:                 %8.2f x (median)\n", shell.median / bare.median);
  const auto sliced = throughput("sliced", 2 * 1024 * 1024);
  std::printf("  encode, fromCharCode + btoa:          %8.1f / %8.1f\n", sliced.least, sliced.median);
  // The page fills nativeEncode only when native is true; otherwise the list is empty and there is
  // no time to turn into a throughput.
  if (figures->at("native").get<bool>()) {
    const auto native = throughput("nativeEncode", 2 * 1024 * 1024);
    std::printf("  encode, Uint8Array toBase64:          %8.1f / %8.1f (%.1f x)\n", native.least,
                native.median, native.median / sliced.median);
  } else {
    std::printf("  encode, Uint8Array toBase64:          not in this engine\n");
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 128;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  // Rounds down to whole chunks, but never below one: 128 MiB gives 85 chunks of 1.5 MiB, and 1
  // MiB would give 0 and becomes 1. The later size checks therefore use decoded_bytes, 133693440
  // for 85 chunks, and not the amount asked for.
  const std::size_t chunks = std::max<std::size_t>(1, mib * 1024 * 1024 / kChunkBytes);
  const std::size_t decoded_bytes = chunks * kChunkBytes;

  std::string scratch_pattern = (fs::temp_directory_path() / "tovani-bench-XXXXXX").string();
  // mkdtemp writes the name it chose over the six X characters in place, so it needs the string's
  // own writable buffer, and the X characters must stay at the end.
  const fs::path scratch = ::mkdtemp(scratch_pattern.data());
  // Set before the page and the host rounds run, so that whatever they look up through TMPDIR
  // falls inside the scratch folder, which is removed at the end.
  platform::set_env("TMPDIR", scratch.string());

  // Random bytes, so nothing compresses or repeats; every chunk is the base64 of 1.5 MiB.
  std::mt19937_64 random(42);
  std::vector<std::string> texts;
  for (std::size_t c = 0; c < chunks; ++c) {
    std::string bytes(kChunkBytes, '\0');
    // Copies eight random bytes at a time; the min keeps the last copy inside the string should
    // the chunk size stop being a multiple of 8. The fixed seed gives the same data on each start.
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
      const std::uint64_t value = random();
      std::memcpy(bytes.data() + i, &value, std::min<std::size_t>(8, bytes.size() - i));
    }
    texts.push_back(encode_base64(bytes));
  }
  // The texts are joined with nothing between them. That is one valid base64 stream because each
  // holds whole groups of four and no padding, so coreutils decodes the file to exactly
  // decoded_bytes.
  const fs::path all_text = scratch / "all.b64";
  {
    std::ofstream out(all_text, std::ios::binary);
    for (const std::string& text : texts) out << text;
  }

  // A page chunk carries 2 MiB of data, so half the MiB count gives the amount asked for: 128
  // becomes 64 chunks. A failure here does not stop the host rounds; it only decides the exit
  // code.
  const bool page_ran = page_figures(std::max<std::size_t>(1, mib / 2), rounds);

  // Larger than any real time, so the first round replaces all three values; later rounds keep the
  // shortest.
  double best_chunk = 1e9, best_decode = 1e9, best_coreutils = 1e9;
  for (int round = 0; round < rounds; ++round) {
    tovani::TovaniSlot slot;
    // Opening the download is timed together with the appends. The path in begun is used again
    // below, to check the size of the file.
    auto start = Clock::now();
    auto begun = tovani::begin_download(slot, tovani::kTovaniFolder, "bench.exe", std::nullopt);
    if (!begun) return 1;
    for (const std::string& text : texts) {
      if (!tovani::append_chunk(slot, text)) return 1;
    }
    best_chunk = std::min(best_chunk, seconds_since(start));

    start = Clock::now();
    std::size_t sum = 0;
    // Adding up the sizes gives the loop a result that is checked, so the decoding cannot be
    // dropped and a short one ends the program.
    for (const std::string& text : texts) sum += tovani::decode_base64(text)->size();
    best_decode = std::min(best_decode, seconds_since(start));
    if (sum != decoded_bytes) return 1;

    platform::Command coreutils;
    coreutils.program = "/bin/sh";
    // The "sh" after the script becomes $0, so the two paths arrive as $1 and $2; quoted there,
    // they may hold spaces without being split. The time taken includes starting the shell and
    // base64.
    coreutils.args = {"-c", "base64 -d < \"$1\" > \"$2\"", "sh", all_text.string(),
                      (scratch / "coreutils.out").string()};
    start = Clock::now();
    auto ran = platform::run(coreutils);
    best_coreutils = std::min(best_coreutils, seconds_since(start));
    if (!ran || !ran->status.success()) {
      std::fprintf(stderr, "base64 -d failed\n");
      return 1;
    }
    // Both files are measured after the clocks have been read, so the check costs no figure. Equal
    // sizes show that each side wrote the full amount before its speed is reported.
    if (fs::file_size(scratch / "coreutils.out") != decoded_bytes ||
        fs::file_size(fs::path(*begun)) != decoded_bytes) {
      std::fprintf(stderr, "decoded sizes differ\n");
      return 1;
    }
  }

  std::printf("host only: %zu chunks of %zu base64 characters, %.1f MB decoded, best of %d rounds\n", chunks,
              kChunkText, static_cast<double>(decoded_bytes) / 1e6, rounds);
  std::printf("decode + append:              %8.1f MB/s\n", mb_per_s(decoded_bytes, best_chunk));
  std::printf("decode only:                  %8.1f MB/s\n", mb_per_s(decoded_bytes, best_decode));
  std::printf("GNU base64 -d into a file:    %8.1f MB/s\n", mb_per_s(decoded_bytes, best_coreutils));
  // This divides times, not speeds, so the coreutils time stands on top: 0.2 s against 0.1 s
  // prints 2.00, the host being twice as fast.
  std::printf("decode + append / base64 -d:  %8.2f x\n", best_coreutils / best_chunk);

  std::error_code ignored;
  // With the error code given, a failed removal neither throws nor changes the exit code.
  fs::remove_all(scratch, ignored);
  return page_ran ? 0 : 1;
}
