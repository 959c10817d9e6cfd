/*
 * Turns a URL pattern into eight compiled regular expressions, one per URL component, and matches
 * URLs or component dictionaries against them. The string form of create splits its text into a
 * dictionary and hands it to the dictionary form, which fills the gaps, compiles the components
 * and stores them in a shared Compiled. exec and test reduce their input to eight strings in one
 * fixed order and pass them to Compiled, which pairs values with components by index alone. A bad
 * pattern is reported as an error, while an input that cannot be parsed simply does not match.
 */
#include "weburl/url_pattern.h"

#include <array>

#include "weburl/pattern_canonicalize.h"
#include "weburl/pattern_constructor_string.h"
#include "weburl/pattern_parser.h"
#include "weburl/pattern_regexp.h"
#include "weburl/pattern_text.h"
#include "weburl/url.h"

namespace weburl {

namespace {

using pattern::Options;
using pattern::Part;
using pattern::PartType;

// A compiled component: its pattern string, its regular expression, and for each group name
// the number of the capture that holds it.
struct Component {
  // Generated from the parsed parts rather than copied from the caller's text, so its spelling can
  // differ from what create received.
  std::string pattern_string;
  pattern::Regexp regexp;
  std::vector<std::string> group_names;
  // Runs parallel to group_names: entry i of both lists describes the same group. Numbers start at
  // 1, so capture n is read from index n - 1 of the captures.
  std::vector<std::size_t> group_captures;
  bool has_regexp_groups = false;
};

// "Compile a component".
platform::Result<Component> compile_component(std::string_view input, const pattern::EncodingCallback& encode,
                                              const Options& options) {
  auto parts = pattern::parse_pattern_string(input, options, encode);
  if (!parts) return platform::unexpected(parts.error());
  auto generated = pattern::generate_regular_expression_and_name_list(*parts, options);
  auto regexp = pattern::Regexp::compile(generated.regular_expression, options.ignore_case);
  if (!regexp) return platform::unexpected(regexp.error());
  // The initializers follow the declaration order of Component's fields, so the two must change
  // together. The parts are only read here, as the loop below still walks them.
  Component component{pattern::generate_pattern_string(*parts, options),
                      std::move(*regexp),
                      std::move(generated.names),
                      {},
                      false};
  // Named groups inside a custom regexp take capture numbers too; each name gets its own
  // part's capture rather than the one at its position in the list.
  std::size_t capture = 1;
  for (const Part& part : *parts) {
    // Fixed text has no group, so it takes no capture number and adds no entry that would shift
    // the later ones.
    if (part.type == PartType::fixed_text) continue;
    component.group_captures.push_back(capture);
    // A part uses one capture for itself, plus those nested in its custom regexp. For a named
    // group, a regexp part with two inner groups and another named group, the recorded numbers are
    // 1, 2 and 5.
    capture += 1 + (part.type == PartType::regexp ? pattern::count_capturing_groups(part.value) : 0);
    if (part.type == PartType::regexp) component.has_regexp_groups = true;
  }
  return component;
}

constexpr std::array<std::string_view, 6> kSpecialSchemes = {"ftp", "file", "http", "https", "ws", "wss"};

// "Protocol component matches a special scheme".
bool matches_special_scheme(const Component& protocol) {
  // One match is enough: a protocol pattern of "*" succeeds on "ftp" at once, "https" succeeds on
  // the fifth try, and "data" fits none of the six.
  for (std::string_view scheme : kSpecialSchemes) {
    if (protocol.regexp.test(scheme)) return true;
  }
  return false;
}

// Callback for the constructor string parser, which needs this answer before the whole pattern has
// been split up. The component compiled here is dropped afterwards, and create compiles the
// protocol again from the finished dictionary.
platform::Result<bool> protocol_pattern_matches_special_scheme(std::string_view protocol_pattern) {
  auto component =
      compile_component(protocol_pattern, pattern::canonicalize_protocol, pattern::default_options());
  if (!component) return platform::unexpected(component.error());
  return matches_special_scheme(*component);
}

UrlPatternComponentResult component_match_result(const Component& component, std::string input,
                                                 const pattern::Captures& captures) {
  UrlPatternComponentResult result;
  result.input = std::move(input);
  for (std::size_t i = 0; i < component.group_names.size(); ++i) {
    const std::size_t capture = component.group_captures[i];
    // A group without a capture still gets its name in the result, with no value, so callers can
    // tell it from a name the pattern doesn't have.
    result.groups[component.group_names[i]] =
        capture <= captures.size() ? captures[capture - 1] : std::nullopt;
  }
  return result;
}

// Unset fields stay unset, which matters because create later turns an unset component into "*",
// while one set to "" stays empty. A field added to UrlPatternInit must also be copied here or it
// is lost.
UrlPatternInit sanitized(const UrlPatternInit& init) {
  UrlPatternInit out;
  const auto copy = [](const std::optional<std::string>& from, std::optional<std::string>& to) {
    if (from) to = pattern::to_scalar_value_string(*from);
  };
  copy(init.protocol, out.protocol);
  copy(init.username, out.username);
  copy(init.password, out.password);
  copy(init.hostname, out.hostname);
  copy(init.port, out.port);
  copy(init.pathname, out.pathname);
  copy(init.search, out.search);
  copy(init.hash, out.hash);
  copy(init.base_url, out.base_url);
  return out;
}

}  // namespace

// The order protocol, username, password, hostname, port, pathname, search, hash is repeated in
// both component arrays, in the result slots and in both components_of functions. Changing it in
// one place would still compile but test values against the wrong component.
struct UrlPattern::Compiled {
  Component protocol, username, password, hostname, port, pathname, search, hash;

  // Whether every component matches, without collecting groups.
  bool matches(const std::array<std::string, 8>& values) const {
    const std::array<const Component*, 8> components = {&protocol, &username, &password, &hostname,
                                                        &port,     &pathname, &search,   &hash};
    for (std::size_t i = 0; i < components.size(); ++i) {
      if (!components[i]->regexp.test(values[i])) return false;
    }
    return true;
  }

  // Takes the values by copy because a successful match moves them into the result as each
  // component's input.
  std::optional<UrlPatternResult> match(std::array<std::string, 8> values) const {
    const std::array<const Component*, 8> components = {&protocol, &username, &password, &hostname,
                                                        &port,     &pathname, &search,   &hash};
    std::array<pattern::Captures, 8> captures;
    for (std::size_t i = 0; i < components.size(); ++i) {
      auto found = components[i]->regexp.exec(values[i]);
      if (!found) return std::nullopt;
      captures[i] = std::move(*found);
    }
    UrlPatternResult result;
    UrlPatternComponentResult* slots[8] = {&result.protocol, &result.username, &result.password,
                                           &result.hostname, &result.port,     &result.pathname,
                                           &result.search,   &result.hash};
    // Building starts only after all eight components have matched, so a failure in a late one,
    // such as hash, costs no result assembly.
    for (std::size_t i = 0; i < components.size(); ++i) {
      *slots[i] = component_match_result(*components[i], std::move(values[i]), captures[i]);
    }
    return result;
  }
};

UrlPattern::UrlPattern(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}

platform::Result<UrlPattern> UrlPattern::create(std::string_view pattern_text,
                                                std::optional<std::string_view> base_url,
                                                UrlPatternOptions options) {
  const std::string input = pattern::to_scalar_value_string(pattern_text);
  auto init = pattern::parse_constructor_string(input, protocol_pattern_matches_special_scheme);
  if (!init) return platform::unexpected(init.error());
  // Applies to string patterns only: "/foo" without a base is rejected here, whereas a dictionary
  // without a protocol is accepted and gets "*".
  if (!base_url && !init->protocol) {
    return platform::unexpected(std::string("invalid URL pattern: a relative pattern needs a base URL"));
  }
  if (base_url) init->base_url = pattern::to_scalar_value_string(*base_url);
  return create(*init, options);
}

platform::Result<UrlPattern> UrlPattern::create(const UrlPatternInit& raw_init, UrlPatternOptions options) {
  // The empty last argument supplies no defaults, so components that processing leaves open remain
  // unset and can become wildcards below. Matching passes empty strings there instead.
  auto processed = pattern::process_url_pattern_init(sanitized(raw_init), pattern::InitType::pattern, {});
  if (!processed) return platform::unexpected(processed.error());
  UrlPatternInit& init = *processed;
  // After this loop all eight components hold a value, which the unchecked dereferences below rely
  // on.
  for (auto* slot : {&init.protocol, &init.username, &init.password, &init.hostname, &init.port,
                     &init.pathname, &init.search, &init.hash}) {
    if (!*slot) *slot = "*";
  }
  // A port written exactly as the special scheme's default port means no port. Any other
  // spelling of it ("80 ", "080") stays a port pattern, which URLs with the default port never
  // match, since they report no port.
  if (is_special_scheme(*init.protocol)) {
    // With protocol "https", port "443" becomes "", the same value a URL on its default port
    // reports. The comparison uses the protocol's text, so "http{s}?" with "443" is left alone.
    // This has to happen before the port is compiled.
    if (auto port = default_port(*init.protocol); port && *init.port == std::to_string(*port)) init.port = "";
  }

  auto compiled = std::make_shared<Compiled>();
  // Writes to the output component only on success; the first error ends create, and the partly
  // filled Compiled is discarded.
  const auto compile = [](Component& out, const std::string& text, const pattern::EncodingCallback& encode,
                          const Options& opts) -> platform::Status {
    auto component = compile_component(text, encode, opts);
    if (!component) return platform::unexpected(component.error());
    out = std::move(*component);
    return {};
  };
  const auto port_encode = [](std::string_view value) { return pattern::canonicalize_port(value); };
  // The caller's ignore_case reaches only pathname, search and hash. The other five components are
  // compiled with fixed options.
  Options compile_options = pattern::default_options();
  compile_options.ignore_case = options.ignore_case;

  if (auto s = compile(compiled->protocol, *init.protocol, pattern::canonicalize_protocol,
                       pattern::default_options());
      !s) {
    return platform::unexpected(s.error());
  }
  if (auto s = compile(compiled->username, *init.username, pattern::canonicalize_username,
                       pattern::default_options());
      !s) {
    return platform::unexpected(s.error());
  }
  if (auto s = compile(compiled->password, *init.password, pattern::canonicalize_password,
                       pattern::default_options());
      !s) {
    return platform::unexpected(s.error());
  }
  // Chosen from the whole hostname text before it is parsed, since compile takes a single encoder
  // for all parts of a component.
  const pattern::EncodingCallback hostname_encode =
      pattern::hostname_pattern_is_ipv6_address(*init.hostname)
          ? pattern::EncodingCallback(pattern::canonicalize_ipv6_hostname)
          : pattern::EncodingCallback(pattern::canonicalize_hostname);
  if (auto s = compile(compiled->hostname, *init.hostname, hostname_encode, pattern::hostname_options());
      !s) {
    return platform::unexpected(s.error());
  }
  if (auto s = compile(compiled->port, *init.port, port_encode, pattern::default_options()); !s) {
    return platform::unexpected(s.error());
  }
  // Needs the protocol compiled already, as it runs that regular expression. Protocol "*" or
  // "https" leads to the pathname options and encoder, "data" to the opaque path ones.
  if (matches_special_scheme(compiled->protocol)) {
    Options path_options = pattern::pathname_options();
    path_options.ignore_case = options.ignore_case;
    if (auto s = compile(compiled->pathname, *init.pathname, pattern::canonicalize_pathname, path_options);
        !s) {
      return platform::unexpected(s.error());
    }
  } else if (auto s = compile(compiled->pathname, *init.pathname, pattern::canonicalize_opaque_pathname,
                              compile_options);
             !s) {
    return platform::unexpected(s.error());
  }
  if (auto s = compile(compiled->search, *init.search, pattern::canonicalize_search, compile_options); !s) {
    return platform::unexpected(s.error());
  }
  if (auto s = compile(compiled->hash, *init.hash, pattern::canonicalize_hash, compile_options); !s) {
    return platform::unexpected(s.error());
  }
  // The pointer becomes one to const here, so the compiled components no longer change once a
  // UrlPattern holds them.
  return UrlPattern(std::move(compiled));
}

namespace {

// The components of a URL in the order of UrlPattern::Compiled.
std::array<std::string, 8> components_of(const Url& url) {
  return {url.scheme(),
          url.username(),
          url.password(),
          url.hostname(),
          url.port(),
          url.pathname(),
          url.query_record().value_or(""),
          url.fragment_record().value_or("")};
}

// The URL that a string input and an optional base URL string stand for, if both parse.
std::optional<Url> parse_input(std::string_view input, const std::optional<std::string>& base_text) {
  std::optional<Url> base;
  if (base_text) {
    // A base that does not parse fails the whole input, even if the input is an absolute URL that
    // needs no base.
    base = parse(*base_text);
    if (!base) return std::nullopt;
  }
  return parse(input, base ? &*base : nullptr);
}

// "Process a URLPatternInit" for a dictionary input: its components, if they are valid.
std::optional<std::array<std::string, 8>> components_of(const UrlPatternInit& raw_input) {
  // Supplies "" for components the dictionary omits, so they are matched as empty text and the
  // dereferences below have values. The base URL alone stays unset.
  const UrlPatternInit empty{"", "", "", "", "", "", "", "", std::nullopt};
  auto processed = pattern::process_url_pattern_init(sanitized(raw_input), pattern::InitType::url, empty);
  if (!processed) return std::nullopt;
  return std::array<std::string, 8>{*processed->protocol, *processed->username, *processed->password,
                                    *processed->hostname, *processed->port,     *processed->pathname,
                                    *processed->search,   *processed->hash};
}

// Keeps an absent base absent; turning it into "" would make parse_input try to parse it as a
// base.
std::optional<std::string> scalar_values(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return pattern::to_scalar_value_string(*text);
}

}  // namespace

std::optional<UrlPatternResult> UrlPattern::exec(std::string_view input_text,
                                                 std::optional<std::string_view> base_url_text) const {
  std::string input = pattern::to_scalar_value_string(input_text);
  std::optional<std::string> base_text = scalar_values(base_url_text);
  const auto url = parse_input(input, base_text);
  if (!url) return std::nullopt;
  auto result = compiled_->match(components_of(*url));
  if (!result) return std::nullopt;
  // Moving the string is fine at this point because the URL has its own copies of its components.
  // The result records the converted text, followed by the base if one was given.
  result->inputs.push_back(std::move(input));
  if (base_text) result->inputs.push_back(std::move(*base_text));
  return result;
}

std::optional<UrlPatternResult> UrlPattern::exec(const UrlPatternInit& input) const {
  auto components = components_of(input);
  if (!components) return std::nullopt;
  auto result = compiled_->match(std::move(*components));
  // Stores the dictionary as the caller passed it, not the processed components that were matched.
  if (result) result->init_input = input;
  return result;
}

// Gives the same answer as exec having a result, but skips collecting groups.
bool UrlPattern::test(std::string_view input, std::optional<std::string_view> base_url) const {
  const auto url = parse_input(pattern::to_scalar_value_string(input), scalar_values(base_url));
  return url && compiled_->matches(components_of(*url));
}

bool UrlPattern::test(const UrlPatternInit& input) const {
  const auto components = components_of(input);
  return components && compiled_->matches(*components);
}

// This and the getters below return references into the shared Compiled, valid as long as some
// owner keeps it alive.
const std::string& UrlPattern::protocol() const {
  return compiled_->protocol.pattern_string;
}
const std::string& UrlPattern::username() const {
  return compiled_->username.pattern_string;
}
const std::string& UrlPattern::password() const {
  return compiled_->password.pattern_string;
}
const std::string& UrlPattern::hostname() const {
  return compiled_->hostname.pattern_string;
}
const std::string& UrlPattern::port() const {
  return compiled_->port.pattern_string;
}
const std::string& UrlPattern::pathname() const {
  return compiled_->pathname.pattern_string;
}
const std::string& UrlPattern::search() const {
  return compiled_->search.pattern_string;
}
const std::string& UrlPattern::hash() const {
  return compiled_->hash.pattern_string;
}

// True if at least one component has a custom regexp part; plain named groups and wildcards do not
// count.
bool UrlPattern::has_regexp_groups() const {
  const Compiled& c = *compiled_;
  return c.protocol.has_regexp_groups || c.username.has_regexp_groups || c.password.has_regexp_groups ||
         c.hostname.has_regexp_groups || c.port.has_regexp_groups || c.pathname.has_regexp_groups ||
         c.search.has_regexp_groups || c.hash.has_regexp_groups;
}

}  // namespace weburl
