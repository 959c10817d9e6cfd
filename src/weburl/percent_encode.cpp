#include "weburl/percent_encode.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace weburl {
namespace {

// The ASCII code points that each set adds to the set it builds on.
struct SetDefinition {
  PercentEncodeSet base;  // the set this one extends (itself for the C0 control set)
  std::string_view added;
};

constexpr std::array<SetDefinition, 8> kSets{{
    {PercentEncodeSet::c0_control, ""},
    {PercentEncodeSet::c0_control, " \"<>`"},
    {PercentEncodeSet::c0_control, " \"#<>"},
    {PercentEncodeSet::query, "'"},
    {PercentEncodeSet::query, "?^`{}"},
    {PercentEncodeSet::path, "/:;=@[\\]^|"},
    {PercentEncodeSet::userinfo, "$%&+,"},
    {PercentEncodeSet::component, "!'()~"},
}};

using AsciiSet = std::array<bool, 128>;

constexpr AsciiSet make_set(PercentEncodeSet set) {
  AsciiSet members{};
  const auto& definition = kSets[static_cast<std::size_t>(set)];
  if (set == PercentEncodeSet::c0_control) {
    for (std::size_t c = 0; c < 0x20; ++c) members[c] = true;
    members[0x7F] = true;
    return members;
  }
  members = make_set(definition.base);
  for (unsigned char c : definition.added) members[c] = true;
  return members;
}

constexpr std::array<AsciiSet, 8> kMembers{
    make_set(PercentEncodeSet::c0_control), make_set(PercentEncodeSet::fragment),
    make_set(PercentEncodeSet::query),      make_set(PercentEncodeSet::special_query),
    make_set(PercentEncodeSet::path),       make_set(PercentEncodeSet::userinfo),
    make_set(PercentEncodeSet::component),  make_set(PercentEncodeSet::application_x_www_form_urlencoded),
};

// The printable ASCII members of a set (U+0021 to U+007E), for scanning sixteen bytes at a time;
// sets with more of them than fit are scanned a byte at a time.
struct PrintableMembers {
  std::array<char, 12> chars{};
  std::size_t count = 0;
  bool fits = true;
};

constexpr PrintableMembers printable_members(const AsciiSet& members) {
  PrintableMembers out;
  for (std::size_t c = 0x21; c < 0x7F; ++c) {
    if (!members[c]) continue;
    if (out.count == out.chars.size()) {
      out.fits = false;
      return out;
    }
    out.chars[out.count++] = static_cast<char>(c);
  }
  return out;
}

constexpr std::array<PrintableMembers, 8> kPrintableMembers{
    printable_members(kMembers[0]), printable_members(kMembers[1]), printable_members(kMembers[2]),
    printable_members(kMembers[3]), printable_members(kMembers[4]), printable_members(kMembers[5]),
    printable_members(kMembers[6]), printable_members(kMembers[7]),
};

constexpr char kHexUpper[] = "0123456789ABCDEF";

#if defined(__SSE2__)
// Which of sixteen bytes the set encodes, as a bit mask.
template <PercentEncodeSet set, std::size_t... k>
[[gnu::always_inline]] inline int encoded_mask(__m128i bytes, std::index_sequence<k...>) {
  [[maybe_unused]] constexpr PrintableMembers printable = kPrintableMembers[static_cast<std::size_t>(set)];
  // Every set encodes C0 controls, DEL and all non-ASCII bytes (negative as signed bytes); all
  // but the C0 control set encode the space too.
  __m128i hits =
      _mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8(set == PercentEncodeSet::c0_control ? 0x20 : 0x21)),
                   _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F)));
  ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(printable.chars[k])))), ...);
  return _mm_movemask_epi8(hits);
}

template <PercentEncodeSet set>
[[gnu::always_inline]] inline int encoded_mask(__m128i bytes) {
  return encoded_mask<set>(
      bytes, std::make_index_sequence<kPrintableMembers[static_cast<std::size_t>(set)].count>());
}
#endif

// The position of the first byte at or after from that the set encodes, or the input's size.
template <PercentEncodeSet set>
std::size_t find_encoded(std::string_view input, std::size_t from) {
  std::size_t i = from;
#if defined(__SSE2__)
  if constexpr (kPrintableMembers[static_cast<std::size_t>(set)].fits) {
    for (; i + 16 <= input.size(); i += 16) {
      const int mask = encoded_mask<set>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(input.data() + i)));
      if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
    if (i == input.size()) return i;
    // The last few bytes, copied out so as not to read past the input; the padding is masked off.
    const std::size_t tail = input.size() - i;
    alignas(16) char padded[16] = {};
    std::memcpy(padded, input.data() + i, tail);
    const int mask =
        encoded_mask<set>(_mm_load_si128(reinterpret_cast<const __m128i*>(padded))) & ((1 << tail) - 1);
    return mask != 0 ? i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)))
                     : input.size();
  }
#endif
  const auto& members = kMembers[static_cast<std::size_t>(set)];
  for (; i < input.size(); ++i) {
    const auto byte = static_cast<unsigned char>(input[i]);
    if (byte >= 0x80 || members[byte]) return i;
  }
  return input.size();
}

template <PercentEncodeSet set>
void encode_append(std::string_view input, std::string& out) {
  std::size_t run_start = 0;
  for (;;) {
    // Copy the run of bytes that stay as they are in one go.
    const std::size_t i = find_encoded<set>(input, run_start);
    out.append(input.data() + run_start, i - run_start);
    if (i == input.size()) return;
    const auto byte = static_cast<unsigned char>(input[i]);
    const char escape[3] = {'%', kHexUpper[byte >> 4], kHexUpper[byte & 0xF]};
    out.append(escape, 3);
    run_start = i + 1;
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool in_percent_encode_set(unsigned char byte, PercentEncodeSet set) {
  if (byte >= 0x80) return true;
  return kMembers[static_cast<std::size_t>(set)][byte];
}

void utf8_percent_encode_append(std::string_view input, PercentEncodeSet set, std::string& out) {
  switch (set) {
    case PercentEncodeSet::c0_control:
      return encode_append<PercentEncodeSet::c0_control>(input, out);
    case PercentEncodeSet::fragment:
      return encode_append<PercentEncodeSet::fragment>(input, out);
    case PercentEncodeSet::query:
      return encode_append<PercentEncodeSet::query>(input, out);
    case PercentEncodeSet::special_query:
      return encode_append<PercentEncodeSet::special_query>(input, out);
    case PercentEncodeSet::path:
      return encode_append<PercentEncodeSet::path>(input, out);
    case PercentEncodeSet::userinfo:
      return encode_append<PercentEncodeSet::userinfo>(input, out);
    case PercentEncodeSet::component:
      return encode_append<PercentEncodeSet::component>(input, out);
    case PercentEncodeSet::application_x_www_form_urlencoded:
      return encode_append<PercentEncodeSet::application_x_www_form_urlencoded>(input, out);
  }
}

std::string utf8_percent_encode(std::string_view input, PercentEncodeSet set) {
  std::string out;
  out.reserve(input.size());
  utf8_percent_encode_append(input, set, out);
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // A "%" followed by two ASCII hex digits is the byte they name; any other "%" stays.
    if (input[i] == '%' && i + 2 < input.size() && hex_value(input[i + 1]) >= 0 &&
        hex_value(input[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
      i += 2;
    } else {
      out += input[i];
    }
  }
  return out;
}

}  // namespace weburl
