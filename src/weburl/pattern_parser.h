#pragma once

// The URLPattern pattern parser, and what is made from its part list: the regular expression
// with its group names, and the normalized pattern string.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace weburl::pattern {

// How a component's pattern is read: the delimiter that a segment wildcard stops at, the
// prefix that a named group takes with it, and whether matching ignores case. Empty text
// stands for "no code point".
struct Options {
  std::string delimiter;
  std::string prefix;
  bool ignore_case = false;
};

// The options of most components, of the hostname and of the pathname.
Options default_options();
Options hostname_options();
Options pathname_options();

enum class PartType { fixed_text, regexp, segment_wildcard, full_wildcard };
enum class PartModifier { none, optional, zero_or_more, one_or_more };

// A part of a parsed pattern.
struct Part {
  PartType type = PartType::fixed_text;
  std::string value;
  PartModifier modifier = PartModifier::none;
  std::string name;
  std::string prefix;
  std::string suffix;

  friend bool operator==(const Part&, const Part&) = default;
};

// The encoding callback of a component: canonicalizes fixed text, or gives an error text.
using EncodingCallback = std::function<platform::Result<std::string>(std::string_view)>;

// "Parse a pattern string": the part list, or the error text.
[[nodiscard]] platform::Result<std::vector<Part>> parse_pattern_string(std::string_view input,
                                                                       const Options& options,
                                                                       const EncodingCallback& encode);

// The regular expression (ECMAScript syntax, "v" flag) of a part list and its group names.
struct RegularExpressionAndNames {
  std::string regular_expression;
  std::vector<std::string> names;
};

// "Generate a regular expression and name list".
RegularExpressionAndNames generate_regular_expression_and_name_list(const std::vector<Part>& parts,
                                                                    const Options& options);

// "Generate a pattern string": the normalized pattern text of a part list.
std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options);

// "Generate a segment wildcard regexp": "[^" and the escaped delimiter and "]+?".
std::string generate_segment_wildcard_regexp(const Options& options);

// "Escape a regexp string": a backslash before every regular expression syntax character.
std::string escape_regexp_string(std::string_view input);

// "Escape a pattern string": a backslash before every pattern syntax character.
std::string escape_pattern_string(std::string_view input);

// The full wildcard regexp value.
inline constexpr std::string_view kFullWildcardRegexpValue = ".*";

}  // namespace weburl::pattern
