#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace weburl {

// UTS #46 ToASCII of a UTF-8 domain with the options the URL Standard's domain to ASCII sets
// when beStrict is false: CheckHyphens off, CheckBidi and CheckJoiners on, no STD3 rules,
// nontransitional processing, no DNS length check. The ASCII domain, or none on any error.
[[nodiscard]] std::optional<std::string> uts46_to_ascii(std::string_view domain);

}  // namespace weburl
