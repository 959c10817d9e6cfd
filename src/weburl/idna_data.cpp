#include "weburl/idna_data.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace weburl {
namespace {

struct MappingRange {
  char32_t first;
  char32_t last;
  std::uint16_t offset;
  std::uint8_t length;
  IdnaStatus status;
};

template <class Value>
struct PropertyRange {
  char32_t first;
  char32_t last;
  Value value;
};

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// The tables, written at build time from the Unicode data packages.
#include "weburl/idna_tables.inc"

// Finds the range holding a code point in a table sorted by first code point. An index of
// where each block of 256 code points starts in the table narrows each search to a few ranges.
template <class Range, std::size_t size>
class RangeIndex {
 public:
  explicit RangeIndex(const Range (&table)[size]) : table_(table) {
    std::size_t r = 0;
    for (std::size_t block = 0; block < first_.size(); ++block) {
      const auto start = static_cast<char32_t>(block << 8);
      while (r < size && table[r].last < start) ++r;
      first_[block] = static_cast<std::uint16_t>(r);
    }
  }

  // The range holding c, or null.
  const Range* find(char32_t c) const {
    const std::size_t block = c >> 8;
    if (block + 1 >= first_.size()) return nullptr;
    // The range holding c ends at or after the block's start, and starts before the next one's.
    const Range* begin = table_ + first_[block];
    const Range* end = table_ + std::min<std::size_t>(first_[block + 1] + 1, size);
    const Range* after =
        std::upper_bound(begin, end, c, [](char32_t value, const Range& r) { return value < r.first; });
    if (after == begin) return nullptr;
    const Range* range = after - 1;
    return c <= range->last ? range : nullptr;
  }

 private:
  const Range* table_;
  std::array<std::uint16_t, (0x110000 >> 8) + 1> first_{};
};

template <const auto& table>
const auto* find_range(char32_t c) {
  // One index per table, built on first use; the tables never change.
  static const RangeIndex index(table);
  return index.find(c);
}

BidiClass bidi_class_in_table(char32_t c) {
  // Code points the data does not list are left-to-right.
  const auto* range = find_range<kBidiClass>(c);
  return range ? range->value : BidiClass::l;
}

// Below U+0800 (Latin, Greek, Cyrillic, Hebrew, Arabic and their neighbours), where most
// non-ASCII domains live, a code point's range comes from a direct table.
constexpr char32_t kDenseEnd = 0x800;

const MappingRange* find_mapping(char32_t c) {
  static const std::array<std::uint16_t, kDenseEnd> dense = [] {
    std::array<std::uint16_t, kDenseEnd> table{};
    for (char32_t a = 0; a < kDenseEnd; ++a) {
      // Every code point below U+0800 has a range: the table covers all code points.
      table[a] = static_cast<std::uint16_t>(find_range<kMapping>(a) - kMapping);
    }
    return table;
  }();
  return c < kDenseEnd ? &kMapping[dense[c]] : find_range<kMapping>(c);
}

}  // namespace

IdnaMapping idna_mapping(char32_t c) {
  const MappingRange* range = find_mapping(c);
  if (range == nullptr) return {IdnaStatus::disallowed, {}};
  if (range->status != IdnaStatus::mapped) return {range->status, {}};
  return {IdnaStatus::mapped, std::u32string_view(kMappingText + range->offset, range->length)};
}

BidiClass bidi_class(char32_t c) {
  static const std::array<BidiClass, kDenseEnd> dense = [] {
    std::array<BidiClass, kDenseEnd> table{};
    for (char32_t a = 0; a < kDenseEnd; ++a) table[a] = bidi_class_in_table(a);
    return table;
  }();
  return c < kDenseEnd ? dense[c] : bidi_class_in_table(c);
}

JoiningType joining_type(char32_t c) {
  const auto* range = find_range<kJoiningType>(c);
  return range ? range->value : JoiningType::non_joining;
}

bool is_mark(char32_t c) {
  // No mark comes before the combining diacritical marks.
  return c >= 0x300 && find_range<kMarks>(c) != nullptr;
}

bool is_virama(char32_t c) {
  return find_range<kVirama>(c) != nullptr;
}

}  // namespace weburl
