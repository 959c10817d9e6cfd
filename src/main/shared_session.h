#pragma once

// The start-up sign-in hand-off: turns a stored shared sign-in into a signed-in first page.

#include <optional>
#include <string>

namespace shell {

// The hand-off address the main window opens first, or none (the start address is then used).
[[nodiscard]] std::optional<std::string> start_shared_session(const std::string& start_url);

}  // namespace shell
