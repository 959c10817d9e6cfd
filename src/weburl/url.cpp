#include "weburl/url.h"

namespace weburl {

std::optional<Url> parse(std::string_view, const Url*) {
  return std::nullopt;
}
bool parse_with_state_override(std::string_view, Url&, ParseState) {
  return false;
}
bool can_parse(std::string_view input, const Url* base) {
  return parse(input, base).has_value();
}

}  // namespace weburl
