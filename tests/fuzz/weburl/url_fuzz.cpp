// Feeds arbitrary bytes to the URL parser, with and without a base, and to each setter.
// Aborts when a result's href does not parse again to the same href, or when the shortcut for
// common forms gives another record than the state machine.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "weburl/url.h"
#include "weburl/url_parsers.h"

namespace {

void check_round_trip(const weburl::Url& url, std::string_view what) {
  const std::string href = url.href();
  const auto again = weburl::parse(href);
  if (!again || again->href() != href) {
    std::fprintf(stderr, "%.*s: href does not parse to itself: %s -> %s\n", static_cast<int>(what.size()),
                 what.data(), href.c_str(), again ? again->href().c_str() : "(failure)");
    std::abort();
  }
  // The getters and the origin must not trip over any record the parser makes.
  (void)url.origin();
  (void)url.host();
  (void)url.search();
  (void)url.hash();
}

void apply_setter(weburl::Url& url, unsigned which, std::string_view value) {
  switch (which % 10) {
    case 0:
      (void)url.set_href(value);
      break;
    case 1:
      url.set_protocol(value);
      break;
    case 2:
      url.set_username(value);
      break;
    case 3:
      url.set_password(value);
      break;
    case 4:
      url.set_host(value);
      break;
    case 5:
      url.set_hostname(value);
      break;
    case 6:
      url.set_port(value);
      break;
    case 7:
      url.set_pathname(value);
      break;
    case 8:
      url.set_search(value);
      break;
    default:
      url.set_hash(value);
      break;
  }
}

void check_shortcut(std::string_view input, const weburl::Url* base) {
  const auto common = weburl::parse_common_form(input, base);
  if (!common) return;
  const auto full = weburl::parse_with_state_machine(input, base);
  if (common != full) {
    std::fprintf(stderr, "shortcut differs: %.*s -> %s, state machine %s\n", static_cast<int>(input.size()),
                 input.data(), common->href().c_str(), full ? full->href().c_str() : "(failure)");
    std::abort();
  }
}

constexpr const char* kStarts[] = {
    "https://u:p@app.velto.ir:8443/a/b?q#f",
    "sc://h/a?q#f",
    "sc:opaque path?q#f",
    "file:///C:/a/b",
    "sc:/.//p",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto url = weburl::parse(bytes)) check_round_trip(*url, "parse");
  check_shortcut(bytes, nullptr);
  if (size < 2) return 0;

  // The first byte picks a mode, the second where to split the rest in two.
  const unsigned mode = data[0];
  const std::string_view rest = bytes.substr(2);
  const std::size_t split = rest.empty() ? 0 : data[1] % (rest.size() + 1);
  const std::string_view first = rest.substr(0, split);
  const std::string_view second = rest.substr(split);
  if (mode & 1) {
    if (const auto base = weburl::parse(first)) {
      check_shortcut(second, &*base);
      if (const auto url = weburl::parse(second, &*base)) check_round_trip(*url, "parse with base");
    }
  } else {
    auto url = weburl::parse(kStarts[(mode >> 1) % std::size(kStarts)]);
    if (!url) std::abort();
    apply_setter(*url, mode >> 4, first);
    check_round_trip(*url, "setter");
    apply_setter(*url, (mode >> 4) + 3, second);
    check_round_trip(*url, "second setter");
  }
  return 0;
}
