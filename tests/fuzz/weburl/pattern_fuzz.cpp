// Feeds arbitrary pattern text (with at most a few groups) and inputs to the URL pattern
// matcher: compiling and matching must end without a crash or a hang. Aborts when test and exec disagree, or
// when a pattern compiled from its own component strings reads them differently.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "weburl/url.h"
#include "weburl/url_pattern.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// Splits the bytes at each NUL into at most `count` fields.
std::vector<std::string_view> fields(std::string_view data, std::size_t count) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < count) {
    const std::size_t nul = data.find('\0');
    if (nul == std::string_view::npos) break;
    out.push_back(data.substr(0, nul));
    data.remove_prefix(nul + 1);
  }
  out.push_back(data);
  out.resize(count);
  return out;
}

void check_match(const weburl::UrlPattern& pattern, const std::optional<weburl::UrlPatternResult>& result,
                 bool tested) {
  if (tested != result.has_value()) fail("test and exec disagree", pattern.pathname());
}

// A dictionary strips one ":" after the protocol and one "?" or "#" before the search and hash,
// so each gets one added.
weburl::UrlPatternInit components_of(const weburl::UrlPattern& pattern) {
  weburl::UrlPatternInit init;
  init.protocol = pattern.protocol() + ":";
  init.username = pattern.username();
  init.password = pattern.password();
  init.hostname = pattern.hostname();
  init.port = pattern.port();
  init.pathname = pattern.pathname();
  init.search = "?" + pattern.search();
  init.hash = "#" + pattern.hash();
  return init;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 4096) return 0;
  const std::uint8_t flags = data[0];
  const auto parts = fields(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), 3);
  const std::string_view pattern_text = parts[0], input = parts[1], base = parts[2];
  // Each wildcard, group or name is a group of the component's regular expression, and a
  // backtracking match of many in a row takes time that grows as a power of their number. The
  // shell's patterns are its own and have a few; a page only chooses what is matched.
  std::size_t groups = 0;
  for (std::size_t i = 0; i < pattern_text.size(); ++i) {
    const char c = pattern_text[i];
    const bool name = c == ':' && i + 1 < pattern_text.size() &&
                      (std::isalpha(static_cast<unsigned char>(pattern_text[i + 1])) != 0 ||
                       pattern_text[i + 1] == '_' || pattern_text[i + 1] == '$');
    if (c == '*' || c == '(' || name) ++groups;
  }
  if (groups > 8) return 0;
  weburl::UrlPatternOptions options;
  options.ignore_case = (flags & 1) != 0;

  platform::Result<weburl::UrlPattern> pattern = platform::unexpected(std::string());
  if (flags & 2) {
    // The pattern text as the pathname of a dictionary (or as a custom regexp group in it), the
    // base as its hostname.
    weburl::UrlPatternInit init;
    init.pathname = (flags & 16) ? "/(" + std::string(pattern_text) + ")" : std::string(pattern_text);
    if (flags & 4) init.hostname = std::string(base);
    pattern = weburl::UrlPattern::create(init, options);
  } else {
    pattern = weburl::UrlPattern::create(
        pattern_text, (flags & 4) ? std::optional<std::string_view>(base) : std::nullopt, options);
  }
  if (!pattern) return 0;

  const auto with_base = (flags & 8) ? std::optional<std::string_view>(base) : std::nullopt;
  check_match(*pattern, pattern->exec(input, with_base), pattern->test(input, with_base));
  weburl::UrlPatternInit dictionary;
  dictionary.pathname = std::string(input);
  dictionary.hostname = std::string(base);
  check_match(*pattern, pattern->exec(dictionary), pattern->test(dictionary));

  // The component strings are normalized pattern text: compiled again, they read the same. (An
  // IPv6 hostname written "\\[..." loses its backslash and then reads as a plain hostname, so
  // a failure to compile again is allowed.)
  auto again = weburl::UrlPattern::create(components_of(*pattern), options);
  if (!again) return 0;
  // Only the default port written exactly means no port, so a default port spelt otherwise
  // ("80.1", "080") reads "80" and then, compiled again, means no port.
  const auto default_port = weburl::default_port(pattern->protocol());
  const bool default_port_dropped =
      default_port && pattern->port() == std::to_string(*default_port) && again->port().empty();
  if (again->protocol() != pattern->protocol() || again->hostname() != pattern->hostname() ||
      (again->port() != pattern->port() && !default_port_dropped) ||
      again->pathname() != pattern->pathname() || again->search() != pattern->search() ||
      again->hash() != pattern->hash()) {
    fail("component strings change when compiled again", pattern->pathname());
  }
  return 0;
}
