#pragma once

// The sign-in's diagnostic lines on standard error.

#include <string_view>

namespace signin {

// Writes "[velto-signin] " + text + "\n" to standard error as one write.
void log_signin(std::string_view text);

}  // namespace signin
