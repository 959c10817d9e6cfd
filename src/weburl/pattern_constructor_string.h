#pragma once

// The URLPattern constructor string parser: splits "https://*.example.com/a/*" into the
// pattern texts of its components.

#include <functional>
#include <string_view>

#include "platform/result.h"
#include "weburl/url_pattern.h"

namespace weburl::pattern {

// Whether a protocol pattern matches one of the special schemes, or the error text when the
// protocol pattern does not compile.
using SpecialSchemeCheck = std::function<platform::Result<bool>(std::string_view protocol_pattern)>;

// "Parse a constructor string": the components found in the (valid UTF-8) input, or the error
// text when the protocol part does not compile.
[[nodiscard]] platform::Result<UrlPatternInit> parse_constructor_string(
    std::string_view input, const SpecialSchemeCheck& protocol_matches_special_scheme);

}  // namespace weburl::pattern
