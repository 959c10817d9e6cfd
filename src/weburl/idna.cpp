#include "weburl/idna.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <vector>

#include "weburl/idna_data.h"
#include "weburl/punycode.h"

namespace weburl {
namespace {

// The UTF-8 text as code points; ill-formed sequences become U+FFFD, which is disallowed.
std::u32string decode_utf8(std::string_view input) {
  std::u32string out;
  out.reserve(input.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(input.data());
  const auto length = static_cast<std::int32_t>(input.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    out += c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
  }
  return out;
}

void append_utf8(std::string& out, std::u32string_view text) {
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

const icu::Normalizer2* nfc() {
  static const icu::Normalizer2* instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? n : nullptr;
  }();
  return instance;
}

icu::UnicodeString to_icu(std::u32string_view text) {
  return icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(text.data()),
                                       static_cast<std::int32_t>(text.size()));
}

std::optional<std::u32string> normalize(const std::u32string& text) {
  const icu::Normalizer2* normalizer = nfc();
  if (normalizer == nullptr) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString source = to_icu(text);
  if (normalizer->isNormalized(source, status) && U_SUCCESS(status)) return text;
  status = U_ZERO_ERROR;
  const icu::UnicodeString normalized = normalizer->normalize(source, status);
  if (U_FAILURE(status)) return std::nullopt;
  std::u32string out(static_cast<std::size_t>(normalized.countChar32()), U'\0');
  status = U_ZERO_ERROR;
  normalized.toUTF32(reinterpret_cast<UChar32*>(out.data()), static_cast<std::int32_t>(out.size()), status);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

bool is_normalized(std::u32string_view text) {
  const icu::Normalizer2* normalizer = nfc();
  if (normalizer == nullptr) return false;
  UErrorCode status = U_ZERO_ERROR;
  const bool normalized = normalizer->isNormalized(to_icu(text), status);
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
    switch (bidi_class(c)) {
      case BidiClass::l:
        // 2. No L in a right-to-left label.
        if (rtl) return false;
        break;
      case BidiClass::r:
      case BidiClass::al:
      case BidiClass::an:
        // 5. Only L, EN, ES, CS, ET, ON, BN and NSM in a left-to-right label.
        if (!rtl) return false;
        arabic_number = arabic_number || bidi_class(c) == BidiClass::an;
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

// The validity criteria for nontransitional processing, for a non-empty label.
bool is_valid_label(std::u32string_view label, bool bidi_domain) {
  if (!is_normalized(label)) return false;
  // Without hyphen checks a label still may not look like Punycode.
  if (label.size() >= 4 && label.substr(0, 4) == U"xn--") return false;
  if (is_mark(label.front())) return false;
  for (char32_t c : label) {
    if (c == U'.') return false;
    const IdnaStatus status = idna_mapping(c).status;
    if (status != IdnaStatus::valid && status != IdnaStatus::deviation) return false;
  }
  if (!satisfies_joiner_rules(label)) return false;
  return !bidi_domain || satisfies_bidi_rule(label);
}

}  // namespace

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
  // Map: ignored code points go, mapped ones are replaced, the rest stay for the checks below.
  std::u32string mapped;
  mapped.reserve(domain.size());
  for (char32_t c : decode_utf8(domain)) {
    const IdnaMapping mapping = idna_mapping(c);
    if (mapping.status == IdnaStatus::ignored) continue;
    if (mapping.status == IdnaStatus::mapped) {
      mapped += mapping.mapped;
    } else {
      mapped += c;
    }
  }
  const auto normalized = normalize(mapped);
  if (!normalized) return std::nullopt;

  // Break into labels and decode the Punycode ones.
  std::vector<std::u32string> labels;
  bool bidi_domain = false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = normalized->find(U'.', start);
    std::u32string label =
        normalized->substr(start, dot == std::u32string::npos ? std::u32string::npos : dot - start);
    if (label.size() >= 4 && label.compare(0, 4, U"xn--") == 0) {
      if (!is_ascii(label)) return std::nullopt;
      std::string encoded;
      for (char32_t c : std::u32string_view(label).substr(4)) encoded += static_cast<char>(c);
      auto decoded = punycode_decode(encoded);
      if (!decoded || decoded->empty() || is_ascii(*decoded)) return std::nullopt;
      label = std::move(*decoded);
    }
    for (char32_t c : label) bidi_domain = bidi_domain || is_right_to_left(bidi_class(c));
    labels.push_back(std::move(label));
    if (dot == std::u32string::npos) break;
    start = dot + 1;
  }

  std::string result;
  result.reserve(domain.size() + 8);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::u32string& label = labels[i];
    if (i > 0) result += '.';
    if (label.empty()) continue;
    if (!is_valid_label(label, bidi_domain)) return std::nullopt;
    if (is_ascii(label)) {
      append_utf8(result, label);
      continue;
    }
    const auto encoded = punycode_encode(label);
    if (!encoded) return std::nullopt;
    result += "xn--";
    result += *encoded;
  }
  return result;
}

}  // namespace weburl
