/*
 * Builds the address that hands a ticket and a follow-up path to the web origin. session_url
 * encodes both values; safe_next_path is a separate step that callers apply themselves, since
 * session_url takes next as given.
 */
#include "url/session_url.h"

#include <velto/edition.h>

#include "platform/utf8_text.h"

namespace shared_signin::url {

namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string percent_encode_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  // At worst each byte becomes three characters, so the text never has to grow again.
  encoded.reserve(text.size() * 3);
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (is_unreserved(b)) {
      encoded += c;
    } else {
      encoded += '%';
      // The high half of the byte comes first: "/" is 0x2F and becomes "%2F". "%" is encoded too,
      // so text that is already encoded would be encoded twice.
      encoded += kHex[b >> 4];
      encoded += kHex[b & 0x0F];
    }
  }
  return encoded;
}

std::string safe_next_path(std::string_view address) {
  // Bytes that are not UTF-8 cannot be white space; trim only what can be decoded.
  std::string_view rest = platform::is_valid_utf8(address) ? platform::trim_white_space(address) : address;
  if (const auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
    rest.remove_prefix(scheme_end + 3);
  }
  const auto start = rest.find_first_of("/?#");
  if (start == std::string_view::npos) return "/";
  std::string path;
  // An address without a path still needs a leading slash: "host?x=1" gives "/?x=1".
  if (rest[start] != '/') path = "/";
  path.append(rest.substr(start));
  // "//host/x" would leave the origin.
  std::size_t drop = 0;
  while (path.size() - drop > 1 && path.compare(drop, 2, "//") == 0) ++drop;
  // Each pass drops one leading slash while two remain: "///a" ends as "/a", and "//" as "/".
  return path.substr(drop);
}

std::string session_url(std::string_view origin, std::string_view ticket, std::string_view next) {
  std::string address(origin);
  address += "/api/sso/session?ticket=";
  address += percent_encode_component(ticket);
  address += "&next=";
  address += percent_encode_component(next);
  return address;
}

std::string session_url(std::string_view ticket, std::string_view next) {
  return session_url(velto::edition::kWebOrigin, ticket, next);
}

}  // namespace shared_signin::url
