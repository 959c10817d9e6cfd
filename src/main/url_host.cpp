#include "main/url_host.h"

#if __has_include("weburl/url.h")
#include "weburl/url.h"
#define SHELL_HAS_WEBURL 1
#endif

namespace shell {

#ifdef SHELL_HAS_WEBURL
#error "adapt to the URL library"
#else
// Until the URL library lands nothing parses, so the start address is always the panel address.
bool parses_as_url(std::string_view) {
  return false;
}
std::optional<std::string> https_host(std::string_view) {
  return std::nullopt;
}
#endif

}  // namespace shell
