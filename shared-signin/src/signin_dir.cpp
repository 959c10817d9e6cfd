/*
 * Derives the shared directory from the environment and supplies the clock for stamps. Programs
 * meet in one folder only if they see the same variables; the folder is named here, not created.
 */
#include "signin_dir.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/temp_dir.h"
#include "platform/utf8_text.h"

namespace shared_signin {

namespace {

// A set, non-empty variable.
std::optional<std::string> non_empty_env(const std::string& name) {
  auto value = platform::get_env(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

}  // namespace

std::string record_dir_name(const std::optional<std::string>& home) {
  // The low 32 bits of 64-bit FNV-1a; the other programs compute the same name.
  std::uint32_t hash = 0x84222325u;
  if (home && platform::is_valid_utf8(*home)) {
    for (const char c : *home) {
      // Unsigned arithmetic wraps at 32 bits, and the higher bits of the 64-bit prime never reach
      // the low half, so 0x1B3 is enough. An unset, empty or non-UTF-8 HOME leaves the start
      // value: "velto-signin-84222325".
      hash = (hash ^ static_cast<unsigned char>(c)) * 0x1B3u;
    }
  }
  char name[32];
  std::snprintf(name, sizeof name, "velto-signin-%08x", hash);
  return name;
}

std::filesystem::path record_dir() {
  if (auto dir = non_empty_env("VELTO_SIGNIN_DIR")) return std::filesystem::path(*dir);
  std::filesystem::path base;
  if (auto runtime = non_empty_env("XDG_RUNTIME_DIR")) {
    base = *runtime;
  } else {
    base = platform::temp_dir();
  }
  return base / record_dir_name(platform::get_env("HOME"));
}

std::int64_t now_ms() {
  const std::int64_t ms = platform::wall_clock_ms();
  return ms < 0 ? 0 : ms;
}

}  // namespace shared_signin
