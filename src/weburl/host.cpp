#include "weburl/host.h"

namespace weburl {

std::optional<std::string> parse_host(std::string_view, bool) {
  return std::nullopt;
}

}  // namespace weburl
