#pragma once

#include <cstdint>
#include <string_view>

namespace weburl {

// The UTS #46 status of a code point.
enum class IdnaStatus : std::uint8_t { valid, mapped, ignored, disallowed, deviation };

// The Bidi_Class values the bidi rule tells apart; the rest are "other".
enum class BidiClass : std::uint8_t { l, r, al, an, en, es, cs, et, on, bn, nsm, other };

// Joining_Type values.
enum class JoiningType : std::uint8_t { non_joining, join_causing, dual, left, right, transparent };

// A code point's UTS #46 status and, when mapped, what it maps to.
struct IdnaMapping {
  IdnaStatus status;
  std::u32string_view mapped;
};

IdnaMapping idna_mapping(char32_t c);
BidiClass bidi_class(char32_t c);
JoiningType joining_type(char32_t c);
// General_Category=Mark.
bool is_mark(char32_t c);
// Canonical_Combining_Class=Virama.
bool is_virama(char32_t c);

}  // namespace weburl
