#pragma once

// The boot language: the language the user chose in the shell's installer, as the installer left
// it in the registry.

#include <optional>
#include <string>
#include <string_view>

#include "webshell/context.h"

namespace shell {

// "fa", "en", "ar", or empty when the installer's value is absent, unreadable or another
// language. Asks `reg` once per manufacturer candidate (the publisher, then the identifier's
// second dot-separated part).
[[nodiscard]] std::string installer_language(const webshell::AppConfig& config);

// The language id in reg's output: its last white-space-separated piece as an unsigned 32-bit
// decimal number ("+" allowed), or none.
[[nodiscard]] std::optional<std::uint32_t> language_id_in_reg_output(std::string_view output);

// "fa", "en", "ar" or empty for a Windows language id, by its primary language.
[[nodiscard]] std::string boot_language_for(std::uint32_t language_id);

}  // namespace shell
