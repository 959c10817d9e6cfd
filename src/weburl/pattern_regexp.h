#pragma once

// Regular expressions for URL patterns: ECMAScript syntax with the "v" flag, carried over into
// ICU's syntax with the same meaning and matched by ICU's engine under a time limit.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace weburl::pattern {

// ICU pattern text with the meaning of an ECMAScript "v"-flag regular expression, and the
// number of its capturing groups.
struct IcuRegexpSource {
  std::string pattern;
  unsigned capture_count = 0;
  // Capturing groups repeated with a minimum of zero, as [first, last] group numbers (the group
  // and the groups inside it). An ECMAScript engine rejects an empty iteration of such a group,
  // so it never reports an empty capture there; ICU does, and exec undoes that.
  std::vector<std::pair<unsigned, unsigned>> optional_groups;
};

// Rewrites an ECMAScript "v"-flag regular expression in ICU's syntax, or gives the error text
// when it is not a valid expression (or uses what ICU cannot express).
[[nodiscard]] platform::Result<IcuRegexpSource> translate_regexp(std::string_view ecmascript);

// The number of capturing groups (plain and named) in ECMAScript regular expression text.
unsigned count_capturing_groups(std::string_view ecmascript);

// The captures of a match, group 1 first; a group that took no part is std::nullopt.
using Captures = std::vector<std::optional<std::string>>;

// A compiled regular expression. Copies share the compiled form; matching is thread-safe.
class Regexp {
 public:
  // An expression that matches nothing, until one is compiled into it.
  Regexp() = default;

  // Compiles ECMAScript "v"-flag text ("vi" when ignoring case).
  [[nodiscard]] static platform::Result<Regexp> compile(std::string_view ecmascript, bool ignore_case);

  // RegExpBuiltinExec from the start of the input: the captures, or none when it does not
  // match or the match ran out of time.
  [[nodiscard]] std::optional<Captures> exec(std::string_view input) const;

  // Whether exec would find a match.
  [[nodiscard]] bool test(std::string_view input) const;

 private:
  struct Impl;

  explicit Regexp(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

  std::shared_ptr<const Impl> impl_;
};

}  // namespace weburl::pattern
