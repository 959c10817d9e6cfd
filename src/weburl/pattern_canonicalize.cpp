/*
 * Turns the text of single URL components into canonical form and builds a complete set of
 * components from an init, a seed and an optional base URL. Most canonicalizers put the text
 * through the URL parser or a record setter on a scratch URL, then read the component back.
 * process_url_pattern_init layers its sources: seed first, base URL over it, the init's own
 * members last. Pattern text is stored as written, while URL text goes through the canonicalizers.
 * Protocol has to be settled before port and pathname, which depend on it.
 */
#include "weburl/pattern_canonicalize.h"

#include "weburl/pattern_parser.h"
#include "weburl/url.h"

namespace weburl::pattern {

namespace {

platform::Result<std::string> refused(std::string_view component, std::string_view value) {
  return platform::unexpected("invalid URL pattern: invalid " + std::string(component) + " \"" +
                              std::string(value) + "\"");
}

// "Create a dummy URL".
Url dummy_url() {
  // Each caller gets its own URL object, so records set during one canonicalization don't leak
  // into the next.
  auto url = parse("https://dummy.invalid/");
  return url ? *url : Url();
}

std::string serialized_port(const Url& url) {
  return url.port();
}

}  // namespace

platform::Result<std::string> canonicalize_protocol(std::string_view value) {
  // Empty text is a legitimate protocol here, but "://dummy.invalid/" has no scheme and would fail
  // to parse, so it returns early.
  if (value.empty()) return std::string();
  auto url = parse(std::string(value) + "://dummy.invalid/");
  if (!url) return refused("protocol", value);
  return url->scheme();
}

// There is no refusal path here or for the password: the setter encodes what it is given, and the
// result is read back.
platform::Result<std::string> canonicalize_username(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  url.set_username_record(value);
  return url.username();
}

platform::Result<std::string> canonicalize_password(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  url.set_password_record(value);
  return url.password();
}

platform::Result<std::string> canonicalize_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  // The state override starts the parser at the host and writes into the existing URL, so only the
  // host changes before it is read back.
  if (!parse_with_state_override(value, url, ParseState::hostname)) return refused("hostname", value);
  return url.hostname();
}

// Checks characters only, not the shape of an address, so a fragment such as "[2001:" passes. Hex
// letters are lowercased: "[2001:DB8::1]" becomes "[2001:db8::1]". A dot is refused.
platform::Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string result;
  result.reserve(value.size());
  for (char c : value) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') return refused("IPv6 hostname", value);
    result += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return result;
}

platform::Result<std::string> canonicalize_port(std::string_view value,
                                                std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  // Without a protocol no port is anyone's default: the dummy URL's "https" would turn a "443"
  // in port pattern text into no port.
  url.set_scheme_record(protocol ? *protocol : std::string_view());
  // The scheme must already be set, because the parser drops a port that is the scheme's default:
  // "80" with "http" gives an empty string.
  if (!parse_with_state_override(value, url, ParseState::port)) return refused("port", value);
  return serialized_port(url);
}

platform::Result<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  const bool leading_slash = value.front() == '/';
  // Without a leading slash the parser would add one; a throwaway segment keeps the text as it is.
  const std::string modified = (leading_slash ? "" : "/-") + std::string(value);
  Url url = dummy_url();
  // The path state appends segments, so the dummy's own "/" path has to go first.
  url.set_empty_path_record();
  if (!parse_with_state_override(modified, url, ParseState::path_start)) return refused("pathname", value);
  std::string result = url.pathname();
  // Takes the "/-" off again: "foo" is parsed as "/-foo" and comes back as "foo". The dash also
  // keeps a leading ".." from being resolved as a parent segment, since the parser sees "-..".
  if (!leading_slash) result.erase(0, std::min<std::size_t>(2, result.size()));
  return result;
}

platform::Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  // The opaque path state appends to a string, so the dummy's segment list is replaced by an empty
  // opaque path.
  url.set_opaque_path_record("");
  if (!parse_with_state_override(value, url, ParseState::opaque_path)) return refused("pathname", value);
  return url.pathname();
}

platform::Result<std::string> canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  // The dummy URL has no query; an empty one gives the parser something to append to. The fragment
  // below is prepared likewise.
  url.set_query_record(std::string());
  if (!parse_with_state_override(value, url, ParseState::query)) return refused("search", value);
  return url.query_record().value_or("");
}

platform::Result<std::string> canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  Url url = dummy_url();
  url.set_fragment_record(std::string());
  if (!parse_with_state_override(value, url, ParseState::fragment)) return refused("hash", value);
  return url.fragment_record().value_or("");
}

bool hostname_pattern_is_ipv6_address(std::string_view input) {
  // Both index reads below need two characters; a lone "[" is therefore not an IPv6 address.
  if (input.size() < 2) return false;
  if (input[0] == '[') return true;
  if ((input[0] == '{' || input[0] == '\\') && input[1] == '[') return true;
  return false;
}

namespace {

// "Process a base URL string".
std::string process_base_url_string(std::string_view input, InitType type) {
  // Text from a base URL is literal, so in a pattern its special characters must be escaped to
  // keep them from acting as pattern syntax.
  if (type != InitType::pattern) return std::string(input);
  return escape_pattern_string(input);
}

// "Is an absolute pathname".
bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::url) return false;
  if (input.size() < 2) return false;
  // In a pattern, an escaped slash or a group that opens with a slash also counts as absolute.
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

}  // namespace

platform::Result<UrlPatternInit> process_url_pattern_init(const UrlPatternInit& init, InitType type,
                                                          const UrlPatternInit& seed) {
  UrlPatternInit result = seed;
  // The base URL is folded into the components below, so the result doesn't carry one.
  result.base_url.reset();
  std::optional<Url> base_url;
  if (init.base_url) {
    base_url = parse(*init.base_url);
    if (!base_url)
      return platform::unexpected("invalid URL pattern: invalid base URL \"" + *init.base_url + "\"");
    const Url& base = *base_url;
    // A component is inherited only when the init gives neither it nor a more significant one.
    // With only a pathname given, protocol, hostname and port come from the base, while search and
    // hash keep the seed's values.
    if (!init.protocol) result.protocol = process_base_url_string(base.scheme(), type);
    // Patterns leave the credentials open instead of copying them from the base URL.
    if (type != InitType::pattern && !init.protocol && !init.hostname && !init.port && !init.username) {
      result.username = process_base_url_string(base.username(), type);
    }
    if (type != InitType::pattern && !init.protocol && !init.hostname && !init.port && !init.username &&
        !init.password) {
      result.password = process_base_url_string(base.password(), type);
    }
    if (!init.protocol && !init.hostname) result.hostname = process_base_url_string(base.hostname(), type);
    // A port is digits or empty, so it needs no escaping.
    if (!init.protocol && !init.hostname && !init.port) result.port = base.port();
    if (!init.protocol && !init.hostname && !init.port && !init.pathname) {
      result.pathname = process_base_url_string(base.pathname(), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search) {
      result.search = process_base_url_string(base.query_record().value_or(""), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search && !init.hash) {
      result.hash = process_base_url_string(base.fragment_record().value_or(""), type);
    }
  }
  // Port and pathname don't go through this helper for URLs: one needs the protocol as a second
  // argument, the other a choice of canonicalizer. On failure the slot keeps its earlier value.
  const auto apply =
      [&](std::optional<std::string>& slot, const std::string& value,
          platform::Result<std::string> (*canonicalize)(std::string_view)) -> platform::Status {
    if (type == InitType::pattern) {
      slot = value;
      return {};
    }
    auto canonical = canonicalize(value);
    if (!canonical) return platform::unexpected(canonical.error());
    slot = std::move(*canonical);
    return {};
  };
  if (init.protocol) {
    std::string_view stripped = *init.protocol;
    // Removes one colon at most, so "https:" and "https" are equivalent.
    if (stripped.ends_with(':')) stripped.remove_suffix(1);
    if (auto s = apply(result.protocol, std::string(stripped), canonicalize_protocol); !s) {
      return platform::unexpected(s.error());
    }
  }
  if (init.username) {
    if (auto s = apply(result.username, *init.username, canonicalize_username); !s) {
      return platform::unexpected(s.error());
    }
  }
  if (init.password) {
    if (auto s = apply(result.password, *init.password, canonicalize_password); !s) {
      return platform::unexpected(s.error());
    }
  }
  if (init.hostname) {
    if (auto s = apply(result.hostname, *init.hostname, canonicalize_hostname); !s) {
      return platform::unexpected(s.error());
    }
  }
  if (init.port) {
    if (type == InitType::pattern) {
      result.port = *init.port;
    } else {
      // Uses the merged protocol, not the init's, so a scheme from the base URL or seed also
      // decides which port is the default.
      auto port = canonicalize_port(*init.port, result.protocol);
      if (!port) return platform::unexpected(port.error());
      result.port = std::move(*port);
    }
  }
  if (init.pathname) {
    std::string pathname = *init.pathname;
    if (base_url && !base_url->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      // A relative pathname resolves against the base URL's directory.
      const std::string base_path = process_base_url_string(base_url->pathname(), type);
      // Keeps the base path through its last slash: "/a/b" with "c" gives "/a/c". For a pattern
      // only the base part has been escaped. Without a slash the pathname stays as it is.
      if (const auto slash = base_path.rfind('/'); slash != std::string::npos) {
        pathname = base_path.substr(0, slash + 1) + pathname;
      }
    }
    if (type == InitType::pattern) {
      result.pathname = std::move(pathname);
    } else {
      // An unknown protocol is treated like a special one, with a segmented path; a protocol such
      // as "mailto" takes the opaque route.
      const std::string protocol = result.protocol.value_or("");
      auto canonical = (protocol.empty() || is_special_scheme(protocol))
                           ? canonicalize_pathname(pathname)
                           : canonicalize_opaque_pathname(pathname);
      if (!canonical) return platform::unexpected(canonical.error());
      result.pathname = std::move(*canonical);
    }
  }
  if (init.search) {
    std::string_view stripped = *init.search;
    if (stripped.starts_with('?')) stripped.remove_prefix(1);
    if (auto s = apply(result.search, std::string(stripped), canonicalize_search); !s) {
      return platform::unexpected(s.error());
    }
  }
  if (init.hash) {
    std::string_view stripped = *init.hash;
    if (stripped.starts_with('#')) stripped.remove_prefix(1);
    if (auto s = apply(result.hash, std::string(stripped), canonicalize_hash); !s) {
      return platform::unexpected(s.error());
    }
  }
  return result;
}

}  // namespace weburl::pattern
