#include "remote/scripts.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/utf8_text.h"
#include "platform/windows_command_line.h"

namespace remote {
namespace {

// The apostrophe and the four typographic single quotes, in UTF-8.
constexpr std::array<std::string_view, 5> kSingleQuotes = {"'", "\u2018", "\u2019", "\u201A", "\u201B"};

constexpr std::size_t kMinimumPasswordCharacters = 8;
constexpr std::size_t kMaximumPasswordBytes = 128;

std::string start_process(const std::filesystem::path& engine, std::string_view argument_line) {
  return "Start-Process -FilePath " + powershell_literal(engine.string()) + " -ArgumentList " +
         powershell_literal(argument_line) + " -Verb RunAs -WindowStyle Hidden";
}

}  // namespace

std::string powershell_literal(std::string_view utf8) {
  std::string literal = "'";
  literal.reserve(utf8.size() + 2);
  for (const platform::Utf8Character& c : platform::Utf8Characters(utf8)) {
    literal.append(c.bytes);
    // Any kind of single quote ends the literal unless doubled.
    if (std::ranges::find(kSingleQuotes, c.bytes) != kSingleQuotes.end()) literal.append(c.bytes);
  }
  literal += '\'';
  return literal;
}

bool password_allowed(std::string_view password) {
  if (password.size() > kMaximumPasswordBytes) return false;
  const std::optional<std::u32string> characters = platform::decode_utf8(password);
  if (!characters || characters->size() < kMinimumPasswordCharacters) return false;
  for (char32_t c : *characters) {
    if (c == U'"' || c == U'\'' || (c >= 0x2018 && c <= 0x201B)) return false;
    // Control characters would not survive the command lines on their way to the engine.
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::string install_service_script(const std::filesystem::path& engine) {
  return start_process(engine, "--install-service");
}

std::string set_password_script(const std::filesystem::path& engine, std::string_view password) {
  // The engine's C runtime splits this line back into exactly "--password" and the password.
  const std::string argument_line = platform::windows_command_line({"--password", std::string(password)});
  return start_process(engine, argument_line) + " -Wait";
}

}  // namespace remote
