#include "main/installer_language.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/process.h"
#include "platform/utf8_text.h"

namespace shell {
namespace {

// reg's standard output, or none when it cannot be started. Its exit status and standard error
// say nothing the output does not.
std::optional<std::string> run_reg(const std::vector<std::string>& args) {
  platform::Command command;
  command.program = "reg";
  command.args = args;
  command.stdin_mode = platform::Stdio::Discard;
  command.stdout_mode = platform::Stdio::Capture;
  command.stderr_mode = platform::Stdio::Capture;
  command.console = platform::Console::NoWindow;
  auto output = platform::run(command);
  if (!output) return std::nullopt;
  return std::move(output->stdout_text);
}

std::vector<std::string> manufacturer_candidates(const webshell::AppConfig& config) {
  std::vector<std::string> candidates;
  if (config.publisher) candidates.push_back(*config.publisher);
  const auto first_dot = config.identifier.find('.');
  if (first_dot != std::string::npos) {
    const auto second_dot = config.identifier.find('.', first_dot + 1);
    candidates.push_back(config.identifier.substr(
        first_dot + 1, second_dot == std::string::npos ? std::string::npos : second_dot - first_dot - 1));
  }
  return candidates;
}

// The last piece between Unicode white space; invalid UTF-8 counts as U+FFFD, which is not white
// space, so it stays inside its piece.
std::string_view last_piece(std::string_view text) {
  std::size_t offset = 0;
  std::optional<std::size_t> piece_start;
  std::string_view last;
  for (const platform::Utf8Character& c : platform::Utf8Characters(text)) {
    const bool space = c.scalar && platform::is_white_space(*c.scalar);
    if (space) {
      if (piece_start) last = text.substr(*piece_start, offset - *piece_start);
      piece_start.reset();
    } else if (!piece_start) {
      piece_start = offset;
    }
    offset += c.bytes.size();
  }
  if (piece_start) last = text.substr(*piece_start);
  return last;
}

}  // namespace

std::optional<std::uint32_t> language_id_in_reg_output(std::string_view output) {
  std::string_view piece = last_piece(output);
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFF'FFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::string boot_language_for(std::uint32_t language_id) {
  switch (language_id & 0x3FF) {
    case 0x29:
      return "fa";
    case 0x09:
      return "en";
    case 0x01:
      return "ar";
    default:
      return {};
  }
}

std::string installer_language(const webshell::AppConfig& config) {
  for (const std::string& manufacturer : manufacturer_candidates(config)) {
    const std::string key = "HKCU\\Software\\" + manufacturer + "\\" + config.product_name;
    const auto output = run_reg({"query", key, "/v", "Installer Language"});
    if (!output) continue;
    if (const auto id = language_id_in_reg_output(*output)) return boot_language_for(*id);
  }
  return {};
}

}  // namespace shell
