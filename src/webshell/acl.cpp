#include "webshell/acl.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>

#include "platform/utf8_text.h"
#include "webshell/glob.h"
#include "weburl/url.h"
#include "weburl/url_pattern.h"

namespace webshell {
namespace {

// The components of an address that remote origins are told apart by, as the URL parser gives
// them: the scheme, the serialized host ("" when none) and the port ("" for the default).
struct AddressOrigin {
  std::string_view scheme;
  std::string_view hostname;
  std::string_view port;
};

bool lower_alpha(char c) {
  return c >= 'a' && c <= 'z';
}
bool digit(char c) {
  return c >= '0' && c <= '9';
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "http" || scheme == "ws") return 80;
  return std::nullopt;
}

// Whether the host is a plain lowercase domain that the URL parser keeps exactly as it is:
// labels of letters, digits and inner hyphens, none empty, punycode or too long, the last not
// starting with a digit (which would make the parser try it as an IPv4 address).
bool plain_domain(std::string_view host) {
  if (host.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = host.find('.', start);
    const std::string_view label = host.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    if (label.size() >= 4 && label[2] == '-' && label[3] == '-') return false;
    for (char c : label)
      if (!lower_alpha(c) && !digit(c) && c != '-') return false;
    if (dot == std::string_view::npos) return !digit(label.front());
    start = dot + 1;
  }
}

// The origin of an address of the common plain form, "http(s)://domain[:port]" followed by
// the end, "/", "?" or "#", read without the full parser; none for anything else (upper case,
// credentials, backslashes, spaces, percent signs, odd slashes, numbers as hosts), which goes to
// the full parser.
// A non-default port is written to `port_text`, which the origin then points into.
std::optional<AddressOrigin> plain_origin(std::string_view address, std::string& port_text) {
  std::size_t at = 0;
  while (at < address.size() && lower_alpha(address[at])) ++at;
  const std::string_view scheme = address.substr(0, at);
  const auto default_number = default_port(scheme);
  if (!default_number || address.substr(at, 3) != "://") return std::nullopt;
  const std::size_t host_start = at + 3;
  const std::size_t end = std::min(address.find_first_of("/?#", host_start), address.size());
  const std::string_view authority = address.substr(host_start, end - host_start);
  const std::size_t colon = authority.find(':');
  const std::string_view host = authority.substr(0, colon);
  if (!plain_domain(host)) return std::nullopt;
  AddressOrigin origin{scheme, host, {}};
  if (colon != std::string_view::npos) {
    const std::string_view digits = authority.substr(colon + 1);
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    unsigned number = 0;
    for (char c : digits) {
      if (!digit(c)) return std::nullopt;
      number = number * 10 + static_cast<unsigned>(c - '0');
    }
    if (number > 65535) return std::nullopt;
    if (number != *default_number) {
      port_text = std::to_string(number);
      origin.port = port_text;
    }
  }
  return origin;
}

// A remote origin's pattern as plain comparisons on the parsed address. Remote origins name a
// scheme and a host ("https://*.velto.ir"); every other component is "*", which always
// matches and costs nothing here. A pattern with anything else in it leaves the answer to the
// full URL pattern.
class RemoteMatcher {
 public:
  explicit RemoteMatcher(const weburl::UrlPattern& pattern) {
    const auto open = [](const std::string& component) { return component == "*"; };
    full_test_ = !open(pattern.username()) || !open(pattern.password()) || !open(pattern.pathname()) ||
                 !open(pattern.search()) || !open(pattern.hash());
    full_test_ = !read(pattern.protocol(), protocol_) || full_test_;
    full_test_ = !read(pattern.port(), port_) || full_test_;
    const std::string& hostname = pattern.hostname();
    if (hostname.starts_with("*.") && literal(std::string_view(hostname).substr(1))) {
      host_suffix_ = hostname.substr(1);
    } else if (!read(hostname, host_)) {
      full_test_ = true;
    }
  }

  // Whether the full URL pattern has to decide.
  [[nodiscard]] bool needs_full_test() const { return full_test_; }

  [[nodiscard]] bool matches(const AddressOrigin& origin) const {
    if (protocol_ && origin.scheme != *protocol_) return false;
    if (port_ && origin.port != *port_) return false;
    if (host_ && origin.hostname != *host_) return false;
    if (host_suffix_ && !origin.hostname.ends_with(*host_suffix_)) return false;
    return true;
  }

 private:
  // Text without any pattern syntax matches itself only.
  static bool literal(std::string_view text) {
    return text.find_first_of("*:(){}?+\\") == std::string_view::npos;
  }
  // "*" leaves the component open; a literal is kept for comparison; false for anything else.
  static bool read(const std::string& component, std::optional<std::string>& out) {
    if (component == "*") return true;
    if (!literal(component)) return false;
    out = component;
    return true;
  }

  bool full_test_ = false;
  std::optional<std::string> protocol_;
  std::optional<std::string> port_;
  std::optional<std::string> host_;
  std::optional<std::string> host_suffix_;  // ".velto.ir" for "*.velto.ir"
};

}  // namespace

struct AccessControl::Compiled {
  struct Entry {
    AclEntry entry;
    std::optional<weburl::UrlPattern> pattern;  // for remote origins
    std::optional<RemoteMatcher> matcher;       // compiled from the pattern
  };
  std::map<std::string, std::vector<AclEntry>, std::less<>> allowed;
  std::map<std::string, std::vector<AclEntry>, std::less<>> denied;
  std::map<std::string, std::vector<Entry>, std::less<>> allowed_compiled;
  std::map<std::string, std::vector<Entry>, std::less<>> denied_compiled;
};

namespace {

using Compiled = AccessControl::Compiled;

bool ascii_iequal(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// A remote origin names scheme and host; a path, query or fragment it leaves out is open, so
// every page of the origin matches.
platform::Result<weburl::UrlPattern> compile_remote(const std::string& text) {
  auto parsed = weburl::UrlPattern::create(text);
  if (!parsed) return platform::unexpected("invalid URL pattern `" + text + "`: " + parsed.error());
  const bool open_path = parsed->pathname().empty() || parsed->pathname() == "/";
  const bool open_search = parsed->search().empty();
  const bool open_hash = parsed->hash().empty();
  if (!open_path && !open_search && !open_hash) return parsed;
  weburl::UrlPatternInit init;
  init.protocol = parsed->protocol();
  init.username = parsed->username();
  init.password = parsed->password();
  init.hostname = parsed->hostname();
  init.port = parsed->port();
  init.pathname = open_path ? std::string("*") : parsed->pathname();
  init.search = open_search ? std::string("*") : parsed->search();
  init.hash = open_hash ? std::string("*") : parsed->hash();
  auto opened = weburl::UrlPattern::create(init);
  if (!opened) return platform::unexpected("invalid URL pattern `" + text + "`: " + opened.error());
  return opened;
}

struct Resolver {
  const AclData& data;
  std::map<std::string, weburl::UrlPattern> patterns;  // each distinct pattern compiled once
  Compiled out;

  const Manifest* manifest(std::string_view prefix) const {
    for (const auto& manifest : data.manifests)
      if (manifest.prefix == prefix) return &manifest;
    return nullptr;
  }

  platform::Result<std::optional<weburl::UrlPattern>> pattern_for(const OriginRule& origin) {
    if (origin.kind == OriginRule::Kind::local) return std::optional<weburl::UrlPattern>();
    auto found = patterns.find(origin.url_pattern);
    if (found == patterns.end()) {
      auto compiled = compile_remote(origin.url_pattern);
      if (!compiled) return platform::unexpected(compiled.error());
      found = patterns.emplace(origin.url_pattern, std::move(*compiled)).first;
    }
    return std::optional<weburl::UrlPattern>(found->second);
  }

  // Collects the permissions a reference stands for, expanding sets (a set met twice on one
  // path is a cycle and refused).
  platform::Status collect(const Manifest& manifest, const std::string& id, const std::string& reference,
                           std::set<std::string>& open_sets, std::vector<const Permission*>& found) const {
    for (const auto& set : manifest.sets) {
      if (set.identifier != id) continue;
      if (!open_sets.insert(id).second)
        return platform::unexpected("permission set `" + reference + "` contains itself");
      for (const auto& member : set.permissions)
        if (auto status = collect(manifest, member, reference, open_sets, found); !status) return status;
      open_sets.erase(id);
      return {};
    }
    for (const auto& permission : manifest.permissions) {
      if (permission.identifier == id) {
        found.push_back(&permission);
        return {};
      }
    }
    return platform::unexpected("unknown permission `" + reference + "`");
  }

  platform::Status grant(const Capability& capability, const std::string& reference) {
    const auto split = reference.rfind(':');
    const std::string prefix = split == std::string::npos ? std::string() : reference.substr(0, split);
    const std::string id = split == std::string::npos ? reference : reference.substr(split + 1);
    const Manifest* owner = manifest(prefix);
    if (owner == nullptr) return platform::unexpected("unknown permission `" + reference + "`");
    std::vector<const Permission*> permissions;
    std::set<std::string> open_sets;
    if (auto status = collect(*owner, id, reference, open_sets, permissions); !status) return status;
    for (const Permission* permission : permissions) {
      if (auto status = add(capability, *owner, permission->allow, out.allowed, out.allowed_compiled);
          !status)
        return status;
      if (auto status = add(capability, *owner, permission->deny, out.denied, out.denied_compiled); !status)
        return status;
    }
    return {};
  }

  platform::Status add(const Capability& capability, const Manifest& owner,
                       const std::vector<std::string>& commands,
                       std::map<std::string, std::vector<AclEntry>, std::less<>>& table,
                       std::map<std::string, std::vector<Compiled::Entry>, std::less<>>& compiled) {
    for (const auto& command : commands) {
      const std::string key = owner.group.empty() ? command : "plugin:" + owner.group + "|" + command;
      for (const auto& origin : capability.origins) {
        auto pattern = pattern_for(origin);
        if (!pattern) return platform::unexpected(pattern.error());
        AclEntry entry{origin, capability.windows, capability.webviews};
        table[key].push_back(entry);
        std::optional<RemoteMatcher> matcher;
        if (*pattern) matcher.emplace(**pattern);
        compiled[key].push_back({std::move(entry), std::move(*pattern), std::move(matcher)});
      }
    }
    return {};
  }
};

bool any_glob(const std::vector<std::string>& globs, std::string_view label) {
  return std::any_of(globs.begin(), globs.end(),
                     [&](const std::string& glob) { return glob_match(glob, label); });
}

// The caller's address, parsed at most once for all the entries of one check.
class ParsedCaller {
 public:
  explicit ParsedCaller(const CallerPage& page) : page_(page) {}

  // The address's origin; none when it does not parse, or when it is not valid UTF-8 (the full
  // URL pattern first replaces what is not, so such an address goes there).
  const AddressOrigin* origin() {
    if (!parsed_) {
      parsed_ = true;
      origin_ = plain_origin(page_.url, port_);
      utf8_ = origin_ || platform::is_valid_utf8(page_.url);
      if (!origin_ && utf8_) {
        if (auto url = weburl::parse(page_.url)) {
          scheme_ = url->scheme();
          hostname_ = url->hostname();
          port_ = url->port();
          origin_ = AddressOrigin{scheme_, hostname_, port_};
        }
      }
    }
    return origin_ ? &*origin_ : nullptr;
  }
  // Whether the address is valid UTF-8; only after origin().
  [[nodiscard]] bool utf8() const { return utf8_; }

 private:
  const CallerPage& page_;
  bool parsed_ = false;
  bool utf8_ = false;
  std::optional<AddressOrigin> origin_;
  // What the origin points into when it is not the address itself.
  std::string scheme_;
  std::string hostname_;
  std::string port_;
};

bool remote_matches(const Compiled::Entry& entry, const CallerPage& page, ParsedCaller& caller) {
  if (!entry.pattern) return false;
  if (entry.matcher && !entry.matcher->needs_full_test()) {
    if (const AddressOrigin* origin = caller.origin()) return entry.matcher->matches(*origin);
    // A valid UTF-8 address that does not parse matches no pattern.
    if (caller.utf8()) return false;
  }
  return entry.pattern->test(page.url);
}

bool entry_matches(const Compiled::Entry& entry, std::string_view window_label,
                   std::string_view webview_label, const CallerPage& page, ParsedCaller& caller) {
  // The label globs first: they are cheap, and a refused window never parses the address.
  if (!any_glob(entry.entry.window_globs, window_label) &&
      !any_glob(entry.entry.webview_globs, webview_label))
    return false;
  if (entry.entry.origin.kind == OriginRule::Kind::local) return page.local;
  return !page.local && remote_matches(entry, page, caller);
}

}  // namespace

CallerPage classify_page(std::string_view frame_url, std::string_view app_scheme) {
  const auto colon = frame_url.find(':');
  // Without an app scheme no page is local.
  const bool local = !app_scheme.empty() && colon != std::string_view::npos &&
                     ascii_iequal(frame_url.substr(0, colon), app_scheme);
  return CallerPage{local, std::string(frame_url)};
}

std::string not_allowed_text(std::string_view command) {
  std::string text = "Command ";
  text.append(command).append(" not allowed by ACL");
  return text;
}

platform::Result<AccessControl> AccessControl::resolve(const AclData& data) {
  Resolver resolver{data, {}, {}};
  for (const auto& capability : data.capabilities) {
    for (const auto& reference : capability.permissions)
      if (auto status = resolver.grant(capability, reference); !status)
        return platform::unexpected(status.error());
  }
  return AccessControl(std::make_shared<const Compiled>(std::move(resolver.out)));
}

AccessControl::AccessControl(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}

platform::Result<std::vector<AclEntry>> AccessControl::check(std::string_view command,
                                                             std::string_view window_label,
                                                             std::string_view webview_label,
                                                             const CallerPage& page) const {
  ParsedCaller caller(page);
  if (auto denied = compiled_->denied_compiled.find(command); denied != compiled_->denied_compiled.end()) {
    for (const auto& entry : denied->second)
      if (entry_matches(entry, window_label, webview_label, page, caller))
        return platform::unexpected(not_allowed_text(command));
  }
  auto allowed = compiled_->allowed_compiled.find(command);
  if (allowed == compiled_->allowed_compiled.end()) return platform::unexpected(not_allowed_text(command));
  std::vector<AclEntry> kept;
  for (const auto& entry : allowed->second)
    if (entry_matches(entry, window_label, webview_label, page, caller)) kept.push_back(entry.entry);
  if (kept.empty()) return platform::unexpected(not_allowed_text(command));
  return kept;
}

const std::map<std::string, std::vector<AclEntry>, std::less<>>& AccessControl::allowed() const {
  return compiled_->allowed;
}

const std::map<std::string, std::vector<AclEntry>, std::less<>>& AccessControl::denied() const {
  return compiled_->denied;
}

}  // namespace webshell
