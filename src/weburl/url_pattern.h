#pragma once

// URL patterns after the WHATWG URLPattern Standard: compile a pattern from a constructor
// string or from a dictionary of components, then test or match URLs against it.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace weburl {

// The URLPatternInit dictionary; absent members are std::nullopt.
struct UrlPatternInit {
  std::optional<std::string> protocol, username, password, hostname, port, pathname, search, hash, base_url;

  friend bool operator==(const UrlPatternInit&, const UrlPatternInit&) = default;
};

// The URLPatternOptions dictionary.
struct UrlPatternOptions {
  bool ignore_case = false;
};

// The URLPatternComponentResult dictionary: the component's input and its named groups
// (an optional group that did not take part in the match is std::nullopt).
struct UrlPatternComponentResult {
  std::string input;
  std::map<std::string, std::optional<std::string>> groups;

  friend bool operator==(const UrlPatternComponentResult&, const UrlPatternComponentResult&) = default;
};

// The URLPatternResult dictionary. `inputs` holds the input string and, when given, the base
// URL string; a match against a dictionary leaves `inputs` empty and fills `init_input`.
struct UrlPatternResult {
  std::vector<std::string> inputs;
  std::optional<UrlPatternInit> init_input;
  UrlPatternComponentResult protocol, username, password, hostname, port, pathname, search, hash;
};

// A compiled URL pattern. Copies share the compiled expressions; `test` and `exec` may be
// called from several threads at once.
class UrlPattern {
 public:
  // Compiles the pattern: the error text when it is not a valid pattern.
  [[nodiscard]] static platform::Result<UrlPattern> create(
      std::string_view pattern, std::optional<std::string_view> base_url = std::nullopt,
      UrlPatternOptions options = {});
  // Compiles the pattern from a dictionary: the error text when it is not a valid pattern.
  [[nodiscard]] static platform::Result<UrlPattern> create(const UrlPatternInit& init,
                                                           UrlPatternOptions options = {});

  // Whether the input matches; an input that cannot be parsed does not match.
  [[nodiscard]] bool test(std::string_view input,
                          std::optional<std::string_view> base_url = std::nullopt) const;
  // Whether the dictionary of components matches.
  [[nodiscard]] bool test(const UrlPatternInit& input) const;

  // The match with its groups, or std::nullopt when the input does not match or cannot be parsed.
  [[nodiscard]] std::optional<UrlPatternResult> exec(
      std::string_view input, std::optional<std::string_view> base_url = std::nullopt) const;
  // The match of a dictionary of components with its groups, or std::nullopt.
  [[nodiscard]] std::optional<UrlPatternResult> exec(const UrlPatternInit& input) const;

  // The component pattern strings.
  const std::string& protocol() const;
  const std::string& username() const;
  const std::string& password() const;
  const std::string& hostname() const;
  const std::string& port() const;
  const std::string& pathname() const;
  const std::string& search() const;
  const std::string& hash() const;

  // Whether any component uses a custom regular expression group.
  bool has_regexp_groups() const;

 private:
  struct Compiled;

  explicit UrlPattern(std::shared_ptr<const Compiled> compiled);

  std::shared_ptr<const Compiled> compiled_;
};

}  // namespace weburl
