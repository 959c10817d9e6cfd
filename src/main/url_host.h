#pragma once

// The URL facts start-up and set-up need, by the WHATWG URL parser.

#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The URL as the parser serialises it (surrounding spaces dropped, host lower-cased...), or
// none when the text does not parse.
[[nodiscard]] std::optional<std::string> parsed_href(std::string_view text);

}  // namespace shell
