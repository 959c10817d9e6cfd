#pragma once

#include <optional>
#include <string_view>

#include "weburl/url.h"

namespace weburl {

// The two roads that parse() takes, for tests that hold one against the other.

// The basic URL parser's state machine, for any input.
[[nodiscard]] std::optional<Url> parse_with_state_machine(std::string_view input, const Url* base = nullptr);

// The shortcut for the common forms (a special non-file scheme with an authority, or a
// reference relative to such a base): the same URL as the state machine gives, or none when it
// leaves the input to the state machine (which includes every input that fails).
[[nodiscard]] std::optional<Url> parse_common_form(std::string_view input, const Url* base = nullptr);

}  // namespace weburl
