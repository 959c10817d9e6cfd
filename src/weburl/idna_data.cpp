#include "weburl/idna_data.h"

#include <algorithm>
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

// The range holding c in a table sorted by first code point, or null.
template <class Range, std::size_t size>
const Range* find_range(const Range (&table)[size], char32_t c) {
  const Range* after = std::upper_bound(table, table + size, c,
                                        [](char32_t value, const Range& r) { return value < r.first; });
  if (after == table) return nullptr;
  const Range* range = after - 1;
  return c <= range->last ? range : nullptr;
}

}  // namespace

IdnaMapping idna_mapping(char32_t c) {
  const MappingRange* range = find_range(kMapping, c);
  if (range == nullptr) return {IdnaStatus::disallowed, {}};
  if (range->status != IdnaStatus::mapped) return {range->status, {}};
  return {IdnaStatus::mapped, std::u32string_view(kMappingText + range->offset, range->length)};
}

BidiClass bidi_class(char32_t c) {
  // Code points the data does not list are left-to-right.
  const auto* range = find_range(kBidiClass, c);
  return range ? range->value : BidiClass::l;
}

JoiningType joining_type(char32_t c) {
  const auto* range = find_range(kJoiningType, c);
  return range ? range->value : JoiningType::non_joining;
}

bool is_mark(char32_t c) {
  return find_range(kMarks, c) != nullptr;
}

bool is_virama(char32_t c) {
  return find_range(kVirama, c) != nullptr;
}

}  // namespace weburl
