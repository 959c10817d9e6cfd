#include "main/url_host.h"

#include "weburl/url.h"

namespace shell {

std::optional<std::string> parsed_href(std::string_view text) {
  auto url = weburl::parse(text);
  if (!url) return std::nullopt;
  return url->href();
}

}  // namespace shell
