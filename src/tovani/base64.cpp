#include "tovani/base64.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TOVANI_BASE64_AVX2 1
#endif

namespace tovani {

namespace {

constexpr std::uint8_t kSkip = 0xFE;
constexpr std::uint8_t kBad = 0xFF;
constexpr std::uint8_t kEnd = 0xFD;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& value : table) value = kBad;
  for (int i = 0; i < 26; ++i) {
    table['A' + i] = static_cast<std::uint8_t>(i);
    table['a' + i] = static_cast<std::uint8_t>(26 + i);
  }
  for (int i = 0; i < 10; ++i) table['0' + i] = static_cast<std::uint8_t>(52 + i);
  table['+'] = 62;
  table['/'] = 63;
  table['\t'] = table['\n'] = table['\r'] = table[' '] = kSkip;
  table['='] = kEnd;
  return table;
}

constexpr std::array<std::uint8_t, 256> kTable = make_table();

// Whole groups of four symbols with nothing to skip make up almost all of a chunk. These
// decode them from the start of the input for as long as they can, write three bytes a group
// (and may write past those, within the decoder's room), and give how many symbols they took.
std::size_t decode_groups(const std::uint8_t* input, std::size_t size, char*& dst) {
  std::size_t i = 0;
  while (i + 4 <= size) {
    const std::uint32_t a = kTable[input[i]], b = kTable[input[i + 1]], c = kTable[input[i + 2]],
                        d = kTable[input[i + 3]];
    if ((a | b | c | d) >= 64) break;
    const std::uint32_t bits = a << 18 | b << 12 | c << 6 | d;
    dst[0] = static_cast<char>(bits >> 16);
    dst[1] = static_cast<char>(bits >> 8);
    dst[2] = static_cast<char>(bits);
    dst += 3;
    i += 4;
  }
  return i;
}

#ifdef TOVANI_BASE64_AVX2

// Thirty-two symbols at a time: each byte's high nibble picks a class of characters and its
// low nibble the classes in which it is not a symbol, so one test finds any byte that is not;
// the class then gives what to add to the character to get its value.
__attribute__((target("avx2"))) std::size_t decode_groups_avx2(const std::uint8_t* input, std::size_t size,
                                                               char*& dst) {
  const __m256i invalid_for_low = _mm256_setr_epi8(
      0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A,  //
      0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m256i class_of_high = _mm256_setr_epi8(
      0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,  //
      0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  // Indexed by the high nibble, one less for '/': '/', '+', digits, capitals, small letters.
  const __m256i offset_of = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                             0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i slash = _mm256_set1_epi8('/');
  // Three bytes from each group of four, in order, then the two lanes' twelve bytes joined.
  const __m256i gather_bytes = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                                                2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i join_lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);

  std::size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(input + i));
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(text, 4), nibble);
    const __m256i low = _mm256_and_si256(text, nibble);
    const __m256i invalid = _mm256_shuffle_epi8(invalid_for_low, low);
    const __m256i classes = _mm256_shuffle_epi8(class_of_high, high);
    // A byte of 0x80 or more has high nibble 8 to F, whose class is never valid.
    if (!_mm256_testz_si256(invalid, classes)) break;
    const __m256i is_slash = _mm256_cmpeq_epi8(text, slash);
    const __m256i values =
        _mm256_add_epi8(text, _mm256_shuffle_epi8(offset_of, _mm256_add_epi8(high, is_slash)));
    // Pairs of six bits into twelve, pairs of those into the group's twenty-four.
    const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
    const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(groups, gather_bytes), join_lanes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), bytes);
    dst += 24;
  }
  return i;
}

#endif

std::size_t decode_whole_groups(const std::uint8_t* input, std::size_t size, char*& dst) {
  std::size_t taken = 0;
#ifdef TOVANI_BASE64_AVX2
  if (__builtin_cpu_supports("avx2")) taken = decode_groups_avx2(input, size, dst);
#endif
  return taken + decode_groups(input + taken, size - taken, dst);
}

}  // namespace

platform::Result<std::size_t> Base64Decoder::decode(std::string_view part, char* out) {
  if (ended_) return 0;
  auto* input = reinterpret_cast<const std::uint8_t*>(part.data());
  const std::size_t size = part.size();
  char* dst = out;
  std::size_t i = 0;
  // Whole groups are tried at the start of a group, and again only once a group is complete,
  // so that a run of spaces is not tried a byte at a time.
  bool at_group = pending_ == 0;
  while (i < size) {
    if (at_group) {
      i += decode_whole_groups(input + i, size - i, dst);
      at_group = false;
      if (i == size) break;
    }
    // One byte at a time: skips, the end, a bad byte or a group split between parts.
    const std::uint8_t value = kTable[input[i++]];
    if (value < 64) {
      bits_ = (bits_ << 6 | value) & 0xFFFFFF;
      pending_ += 6;
      if (pending_ >= 8) {
        pending_ -= 8;
        *dst++ = static_cast<char>(bits_ >> pending_);
        at_group = pending_ == 0;
      }
      continue;
    }
    if (value == kSkip) continue;
    if (value == kEnd) {
      ended_ = true;
      break;
    }
    return platform::unexpected(std::string("bad base64"));
  }
  return static_cast<std::size_t>(dst - out);
}

platform::Result<std::string> decode_base64(std::string_view text) {
  std::string out;
  out.resize(Base64Decoder::room_for(text.size()));
  Base64Decoder decoder;
  auto written = decoder.decode(text, out.data());
  if (!written) return platform::unexpected(written.error());
  out.resize(*written);
  return out;
}

}  // namespace tovani
