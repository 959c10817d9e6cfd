#include "weburl/idna.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "weburl/idna_data.h"
#include "weburl/punycode.h"
#include "weburl/unicode.h"

namespace weburl {
namespace {

void append_utf8(std::string& out, std::u32string_view text) {
  for (char32_t c : text) append_code_point(out, c);
}

const icu::Normalizer2* nfc() {
  static const icu::Normalizer2* instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? n : nullptr;
  }();
  return instance;
}

// NFC of UTF-8 text, in place; false when the normalizer is missing.
bool normalize(std::string& text) {
  const icu::Normalizer2* normalizer = nfc();
  if (normalizer == nullptr) return false;
  UErrorCode status = U_ZERO_ERROR;
  const icu::StringPiece piece(text.data(), static_cast<std::int32_t>(text.size()));
  if (normalizer->isNormalizedUTF8(piece, status) && U_SUCCESS(status)) return true;
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  status = U_ZERO_ERROR;
  normalizer->normalizeUTF8(0, piece, sink, nullptr, status);
  if (U_FAILURE(status)) return false;
  text = std::move(out);
  return true;
}

bool is_normalized(std::u32string_view text) {
  const icu::Normalizer2* normalizer = nfc();
  if (normalizer == nullptr) return false;
  std::string utf8;
  append_utf8(utf8, text);
  UErrorCode status = U_ZERO_ERROR;
  const bool normalized = normalizer->isNormalizedUTF8(
      icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())), status);
  return U_SUCCESS(status) && normalized;
}

bool is_ascii(std::u32string_view text) {
  for (char32_t c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

bool is_right_to_left(BidiClass b) {
  return b == BidiClass::r || b == BidiClass::al || b == BidiClass::an;
}

// The bidi rule of RFC 5893, section 2, for a non-empty label.
bool satisfies_bidi_rule(std::u32string_view label) {
  const BidiClass first = bidi_class(label.front());
  // 1. The first character is L, R or AL.
  if (first != BidiClass::l && first != BidiClass::r && first != BidiClass::al) return false;
  const bool rtl = first != BidiClass::l;
  // The last character that is not NSM.
  std::size_t end = label.size();
  while (end > 0 && bidi_class(label[end - 1]) == BidiClass::nsm) --end;
  if (end == 0) return false;
  const BidiClass last = bidi_class(label[end - 1]);
  bool european_number = false;
  bool arabic_number = false;
  for (char32_t c : label) {
    const BidiClass b = bidi_class(c);
    switch (b) {
      case BidiClass::l:
        // 2. No L in a right-to-left label.
        if (rtl) return false;
        break;
      case BidiClass::r:
      case BidiClass::al:
      case BidiClass::an:
        // 5. Only L, EN, ES, CS, ET, ON, BN and NSM in a left-to-right label.
        if (!rtl) return false;
        arabic_number = arabic_number || b == BidiClass::an;
        break;
      case BidiClass::en:
        european_number = true;
        break;
      case BidiClass::es:
      case BidiClass::cs:
      case BidiClass::et:
      case BidiClass::on:
      case BidiClass::bn:
      case BidiClass::nsm:
        break;
      case BidiClass::other:
        return false;
    }
  }
  if (rtl) {
    // 3. The end is R, AL, EN or AN; 4. not both EN and AN.
    if (last != BidiClass::r && last != BidiClass::al && last != BidiClass::en && last != BidiClass::an) {
      return false;
    }
    return !(european_number && arabic_number);
  }
  // 6. The end is L or EN.
  return last == BidiClass::l || last == BidiClass::en;
}

// The ContextJ rules of RFC 5892, appendix A.1 and A.2.
bool satisfies_joiner_rules(std::u32string_view label) {
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char32_t c = label[i];
    if (c != 0x200C && c != 0x200D) continue;
    // Either joiner may follow a virama.
    if (i > 0 && is_virama(label[i - 1])) continue;
    if (c == 0x200D) return false;
    // ZWNJ: (L|D) T* before it and T* (R|D) after it.
    std::size_t before = i;
    while (before > 0 && joining_type(label[before - 1]) == JoiningType::transparent) --before;
    if (before == 0) return false;
    const JoiningType left = joining_type(label[before - 1]);
    if (left != JoiningType::left && left != JoiningType::dual) return false;
    std::size_t after = i + 1;
    while (after < label.size() && joining_type(label[after]) == JoiningType::transparent) ++after;
    if (after == label.size()) return false;
    const JoiningType right = joining_type(label[after]);
    if (right != JoiningType::right && right != JoiningType::dual) return false;
  }
  return true;
}

// The validity criteria for nontransitional processing, for a non-empty label in NFC.
bool is_valid_label(std::u32string_view label, bool bidi_domain) {
  // Without hyphen checks a label still may not look like Punycode.
  if (label.size() >= 4 && label.substr(0, 4) == U"xn--") return false;
  if (is_mark(label.front())) return false;
  for (char32_t c : label) {
    // ASCII is valid, but for the dot that ends a label.
    if (c < 0x80) {
      if (c == U'.') return false;
      continue;
    }
    const IdnaStatus status = idna_mapping(c).status;
    if (status != IdnaStatus::valid && status != IdnaStatus::deviation) return false;
  }
  if (!satisfies_joiner_rules(label)) return false;
  return !bidi_domain || satisfies_bidi_rule(label);
}

// The code points of UTF-8 text (well-formed, as the mapping step leaves it) into out.
void decode_utf8_into(std::string_view text, std::u32string& out) {
  out.clear();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    out += c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
  }
}

bool has_right_to_left(std::u32string_view label) {
  for (char32_t c : label) {
    // Nothing below the Hebrew block is right-to-left.
    if (c >= 0x590 && is_right_to_left(bidi_class(c))) return true;
  }
  return false;
}

bool is_ascii_text(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && label.substr(0, 4) == "xn--";
}

}  // namespace

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
  // Map, in UTF-8: ignored code points go, mapped ones are replaced. A disallowed code point
  // fails every label it can end up in, so it fails at once.
  std::string mapped;
  mapped.reserve(domain.size() + 8);
  bool may_need_nfc = false;
  bool right_to_left = false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(domain.data());
  const auto length = static_cast<std::int32_t>(domain.size());
  std::int32_t i = 0;
  while (i < length) {
    if (bytes[i] < 0x80) {
      // A run of ASCII, lowercased in one go.
      std::int32_t end = i;
      while (end < length && bytes[end] < 0x80) ++end;
      const std::size_t at = mapped.size();
      mapped.resize(at + static_cast<std::size_t>(end - i));
      for (std::int32_t k = i; k < end; ++k) {
        const auto c = static_cast<char>(bytes[k]);
        mapped[at + static_cast<std::size_t>(k - i)] =
            (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      }
      i = end;
      continue;
    }
    UChar32 decoded = 0;
    U8_NEXT(bytes, i, length, decoded);
    if (decoded < 0) return std::nullopt;
    const auto c = static_cast<char32_t>(decoded);
    const IdnaMapping mapping = idna_mapping(c);
    std::u32string_view replacement(&c, 1);
    switch (mapping.status) {
      case IdnaStatus::disallowed:
        return std::nullopt;
      case IdnaStatus::ignored:
        continue;
      case IdnaStatus::mapped:
        replacement = mapping.mapped;
        break;
      case IdnaStatus::valid:
      case IdnaStatus::deviation:
        break;
    }
    for (char32_t r : replacement) {
      // Text below U+0300 is always in NFC.
      may_need_nfc = may_need_nfc || r >= 0x300;
      right_to_left = right_to_left || (r >= 0x590 && is_right_to_left(bidi_class(r)));
    }
    append_utf8(mapped, replacement);
  }
  if (may_need_nfc && !normalize(mapped)) return std::nullopt;

  // A right-to-left label anywhere, Punycode ones decoded, makes every label answer to the
  // bidi rule; so the labels are gone through twice.
  const std::string_view text(mapped);
  std::u32string buffer;
  // The code points of a label into buffer, decoding a Punycode one; false when it does not
  // decode.
  const auto label_code_points = [&buffer](std::string_view label) {
    if (!starts_with_ace_prefix(label)) {
      decode_utf8_into(label, buffer);
      return true;
    }
    if (!is_ascii_text(label)) return false;
    auto unicode = punycode_decode(label.substr(4));
    if (!unicode || unicode->empty() || is_ascii(*unicode)) return false;
    buffer = std::move(*unicode);
    return true;
  };
  const auto for_each_label = [text](auto&& visit) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t dot = text.find('.', start);
      const bool last = dot == std::string_view::npos;
      if (!visit(text.substr(start, last ? std::string_view::npos : dot - start), start == 0)) return false;
      if (last) return true;
      start = dot + 1;
    }
  };
  if (!right_to_left) {
    const bool decoded = for_each_label([&](std::string_view label, bool) {
      if (!starts_with_ace_prefix(label)) return true;
      if (!label_code_points(label)) return false;
      right_to_left = right_to_left || has_right_to_left(buffer);
      return true;
    });
    if (!decoded) return std::nullopt;
  }

  std::string result;
  result.reserve(mapped.size() + 8);
  const bool converted = for_each_label([&](std::string_view label, bool first) {
    if (!first) result += '.';
    if (label.empty()) return true;
    // An ASCII label (not Punycode) is valid as it is, unless the bidi rule has a say.
    if (!right_to_left && !starts_with_ace_prefix(label) && is_ascii_text(label)) {
      result += label;
      return true;
    }
    if (!label_code_points(label)) return false;
    const bool punycode = starts_with_ace_prefix(label);
    // A decoded label was never mapped or normalized.
    if (punycode && !is_normalized(buffer)) return false;
    if (!is_valid_label(buffer, right_to_left)) return false;
    if (punycode || is_ascii(buffer)) {
      result += label;
      return true;
    }
    const auto encoded = punycode_encode(buffer);
    if (!encoded) return false;
    result += "xn--";
    result += *encoded;
    return true;
  });
  if (!converted) return std::nullopt;
  return result;
}

}  // namespace weburl
