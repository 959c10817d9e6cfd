#pragma once

// The PowerShell scripts that start the engine elevated, and the rule a page's password must
// keep. Every outside text stands in a script only inside a single-quoted literal, where
// PowerShell expands nothing.

#include <filesystem>
#include <string>
#include <string_view>

namespace remote {

// The text as a single-quoted PowerShell literal: each character that PowerShell reads as a
// single quote (the apostrophe and U+2018 to U+201B) is doubled, so it cannot end the literal.
[[nodiscard]] std::string powershell_literal(std::string_view utf8);

// Whether the page's password may be handed on: 8 or more characters, at most 128 bytes of
// UTF-8, and no double quote, no kind of single quote and no control character (C0 or DEL).
[[nodiscard]] bool password_allowed(std::string_view password);

// Starts the engine elevated and hidden with "--install-service", without waiting for it.
[[nodiscard]] std::string install_service_script(const std::filesystem::path& engine);

// Starts the engine elevated and hidden with "--password" and the password as its two
// arguments, and waits until it ends.
[[nodiscard]] std::string set_password_script(const std::filesystem::path& engine, std::string_view password);

}  // namespace remote
