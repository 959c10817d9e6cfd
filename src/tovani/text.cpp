#include "tovani/text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "platform/utf8_text.h"

namespace tovani {

std::string path_text(const std::filesystem::path& path) {
  return platform::lossy_utf8(path.string());
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string unicode_lower(std::string_view utf8) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), utf8.size()));
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace tovani
