#include "platform/display_language.h"

#include <string_view>

#include "platform/environment.h"

namespace platform {
namespace {

std::string non_empty_env(const char* name) {
  auto value = get_env(name);
  return value ? *value : std::string();
}

// "fa_IR.UTF-8@euro" -> "fa".
std::string language_part(std::string_view locale) {
  const auto end = locale.find_first_of("_.@-");
  std::string code(locale.substr(0, end));
  for (char& c : code) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return code;
}

bool is_plain_locale(std::string_view locale) {
  return locale == "C" || locale == "POSIX" || locale.starts_with("C.");
}

}  // namespace

std::string display_language() {
  // gettext takes the first of LC_ALL, LC_MESSAGES, LANG that is set and not empty ...
  std::string locale = non_empty_env("LC_ALL");
  if (locale.empty()) locale = non_empty_env("LC_MESSAGES");
  if (locale.empty()) locale = non_empty_env("LANG");
  if (locale.empty() || is_plain_locale(locale)) return {};
  // ... and lets LANGUAGE's first entry override it, except under the plain C locale.
  const std::string language = non_empty_env("LANGUAGE");
  if (!language.empty()) {
    const std::string_view first = std::string_view(language).substr(0, language.find(':'));
    if (!first.empty()) return language_part(first);
  }
  return language_part(locale);
}

}  // namespace platform
