// How fast a download's chunks reach the disk: the page sends base64 text in 2 MiB chunks, and
// each is decoded and appended to the temporary file. Printed beside `base64 -d` of GNU
// coreutils decoding the same text into a file, in the same run.
//
//   tovani_chunk_bench [decoded MiB, default 96] [rounds, default 3]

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

#include "platform/environment.h"
#include "platform/process.h"
#include "tovani/base64.h"
#include "tovani/download.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunkText = 2 * 1024 * 1024;  // base64 characters per chunk
constexpr std::size_t kChunkBytes = kChunkText / 4 * 3;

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

double mb_per_s(std::size_t bytes, double seconds) {
  return static_cast<double>(bytes) / 1e6 / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 96;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::size_t chunks = std::max<std::size_t>(1, mib * 1024 * 1024 / kChunkBytes);
  const std::size_t decoded_bytes = chunks * kChunkBytes;

  std::string scratch_pattern = (fs::temp_directory_path() / "tovani-bench-XXXXXX").string();
  const fs::path scratch = ::mkdtemp(scratch_pattern.data());
  platform::set_env("TMPDIR", scratch.string());

  // Random bytes, so nothing compresses or repeats; every chunk is the base64 of 1.5 MiB.
  std::mt19937_64 random(42);
  std::vector<std::string> texts;
  for (std::size_t c = 0; c < chunks; ++c) {
    std::string bytes(kChunkBytes, '\0');
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
      const std::uint64_t value = random();
      std::memcpy(bytes.data() + i, &value, std::min<std::size_t>(8, bytes.size() - i));
    }
    texts.push_back(encode_base64(bytes));
  }
  const fs::path all_text = scratch / "all.b64";
  {
    std::ofstream out(all_text, std::ios::binary);
    for (const std::string& text : texts) out << text;
  }

  double best_chunk = 1e9, best_decode = 1e9, best_coreutils = 1e9;
  for (int round = 0; round < rounds; ++round) {
    tovani::TovaniSlot slot;
    auto start = Clock::now();
    auto begun = tovani::begin_download(slot, tovani::kTovaniFolder, "bench.exe", std::nullopt);
    if (!begun) return 1;
    for (const std::string& text : texts) {
      if (!tovani::append_chunk(slot, text)) return 1;
    }
    best_chunk = std::min(best_chunk, seconds_since(start));

    start = Clock::now();
    std::size_t sum = 0;
    for (const std::string& text : texts) sum += tovani::decode_base64(text)->size();
    best_decode = std::min(best_decode, seconds_since(start));
    if (sum != decoded_bytes) return 1;

    platform::Command coreutils;
    coreutils.program = "/bin/sh";
    coreutils.args = {"-c", "base64 -d < \"$1\" > \"$2\"", "sh", all_text.string(),
                      (scratch / "coreutils.out").string()};
    start = Clock::now();
    auto ran = platform::run(coreutils);
    best_coreutils = std::min(best_coreutils, seconds_since(start));
    if (!ran || !ran->status.success()) {
      std::fprintf(stderr, "base64 -d failed\n");
      return 1;
    }
    if (fs::file_size(scratch / "coreutils.out") != decoded_bytes ||
        fs::file_size(fs::path(*begun)) != decoded_bytes) {
      std::fprintf(stderr, "decoded sizes differ\n");
      return 1;
    }
  }

  std::printf("data: %zu chunks of %zu base64 characters, %.1f MB decoded, best of %d rounds\n", chunks,
              kChunkText, static_cast<double>(decoded_bytes) / 1e6, rounds);
  std::printf("chunk path (decode + append): %8.1f MB/s\n", mb_per_s(decoded_bytes, best_chunk));
  std::printf("decode only:                  %8.1f MB/s\n", mb_per_s(decoded_bytes, best_decode));
  std::printf("GNU base64 -d into a file:    %8.1f MB/s\n", mb_per_s(decoded_bytes, best_coreutils));
  std::printf("chunk path / base64 -d:       %8.2f x\n", best_coreutils / best_chunk);

  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return 0;
}
