/*
 * Translates ECMAScript regular expression text into ICU pattern text, compiles it and runs
 * matches. Before any parsing, scan_groups numbers the capturing groups of the whole text, so that
 * Translator, a recursive descent parser, can check references to groups that come later.
 * Translator reads at pos_ and appends to out_ as it goes, and the first error ends the run. It
 * also records which groups a quantifier may skip. Regexp::compile keeps those ranges in Impl
 * beside the ICU pattern, and exec uses them to correct the captures that ICU reports.
 */
#include "weburl/pattern_regexp.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <map>

#include "weburl/pattern_text.h"

namespace weburl::pattern {

namespace {

// ICU reads \d, \w, \s and \b with Unicode meanings; ECMAScript's are these.
constexpr std::string_view kDigit = "0-9";
// These sets are kept without brackets so that class_escape_set can build both a set and its
// complement, with "[" or "[^" in front and "]" behind.
constexpr std::string_view kWord = "A-Za-z0-9_";
constexpr std::string_view kSpace =
    "\\x{9}-\\x{D}\\x{20}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{"
    "FEFF}";
// "." without the "s" flag.
constexpr std::string_view kDot = "[^\\x{A}\\x{D}\\x{2028}\\x{2029}]";
// Time limit of one match, in ICU's match-engine steps (roughly milliseconds).
constexpr int32_t kMatchTimeLimit = 1000;

bool is_syntax_character(char32_t c) {
  switch (c) {
    case '^':
    case '$':
    case '\\':
    case '.':
    case '*':
    case '+':
    case '?':
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_ascii_alnum(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes everything but ASCII letters and digits as a hex escape, so that ICU cannot take a
// literal for syntax, inside a class or outside: "-" becomes \x{2D}. The longest result,
// \x{10FFFF}, has 10 characters and fits the buffer with its terminator.
std::string literal(char32_t c) {
  if (is_ascii_alnum(c)) return std::string(1, static_cast<char>(c));
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\x{%X}", static_cast<unsigned>(c));
  return buffer;
}

bool is_name_start(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '$' || c == '_';
}
// Serves both group names and the body of property escapes, where the caller lets "=" through as
// well.
bool is_name_part(char c) {
  return is_name_start(c) || (c >= '0' && c <= '9');
}

// One pass over the text that counts the capturing groups and numbers the named ones.
struct GroupScan {
  unsigned count = 0;
  // std::less<> allows a lookup by string_view, which atom_escape uses for "\k<name>".
  std::map<std::string, unsigned, std::less<>> names;
  bool duplicate_name = false;
};

// The count goes up before a name is stored, so it is the group's own number: "(a)(?<y>b)(?:c)"
// gives a count of 2 and maps y to 2. The character after "(?<" tells a name from a lookbehind.
// Nothing is validated here; Translator::atom refuses malformed names.
GroupScan scan_groups(std::string_view s) {
  GroupScan scan;
  int class_depth = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // An escaped parenthesis or bracket is no syntax, so the byte after a backslash is skipped.
    // class_depth does the same job for parentheses inside a class, as in "[(]".
    if (c == '\\') {
      ++i;
      continue;
    }
    if (c == '[') {
      ++class_depth;
    } else if (c == ']' && class_depth > 0) {
      --class_depth;
    } else if (c == '(' && class_depth == 0) {
      if (i + 1 < s.size() && s[i + 1] == '?') {
        if (i + 2 < s.size() && s[i + 2] == '<' && i + 3 < s.size() && s[i + 3] != '=' && s[i + 3] != '!') {
          ++scan.count;
          const std::size_t end = s.find('>', i + 3);
          const std::string name(s.substr(i + 3, end == std::string_view::npos ? 0 : end - (i + 3)));
          if (!scan.names.emplace(name, scan.count).second) scan.duplicate_name = true;
        }
      } else {
        ++scan.count;
      }
    }
  }
  return scan;
}

class Translator {
 public:
  // Holds only a view, so the text must outlive run(). Since run() moves its results out, one
  // Translator serves one run.
  explicit Translator(std::string_view s) : s_(s), groups_(scan_groups(s)) {}

  platform::Result<IcuRegexpSource> run() {
    if (groups_.duplicate_name) return platform::unexpected(error("duplicate capture group name").error());
    if (auto r = disjunction(); !r) return platform::unexpected(r.error());
    // disjunction() succeeds only at the end of the text or in front of a ")" that it did not
    // open, so leftover text here means an unmatched ")".
    if (pos_ < s_.size()) return platform::unexpected(error("unmatched \")\"").error());
    return IcuRegexpSource{std::move(out_), groups_.count, std::move(optional_groups_)};
  }

 private:
  platform::Status error(std::string_view what) const {
    return platform::unexpected("invalid regular expression: " + std::string(what));
  }

  bool at_end() const { return pos_ >= s_.size(); }
  // Past the end this gives '\0', which is no syntax character, so lookahead needs no bounds check
  // of its own. A NUL byte in the text looks the same, and at_end() tells the two apart.
  char peek(std::size_t ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }
  // substr throws when pos_ is beyond the end, so code that advances pos_ must first check the
  // bytes it skips.
  bool starts_with(std::string_view text) const { return s_.substr(pos_).starts_with(text); }

  platform::Status disjunction() {
    // Bounds the recursion through alternative(), term() and atom(). The outermost call counts
    // too, so 199 nested groups pass and 200 fail; nested classes draw on the same counter. Error
    // returns leave depth_ raised, which has no effect because an error ends the translation.
    if (++depth_ > 200) return error("nesting too deep");
    if (auto r = alternative(); !r) return r;
    while (peek() == '|' && !at_end()) {
      ++pos_;
      out_ += '|';
      if (auto r = alternative(); !r) return r;
    }
    --depth_;
    return {};
  }

  platform::Status alternative() {
    while (!at_end() && peek() != '|' && peek() != ')') {
      if (auto r = term(); !r) return r;
    }
    return {};
  }

  platform::Status term() {
    const char c = peek();
    if (c == '^') {
      ++pos_;
      out_ += '^';
      return {};
    }
    if (c == '$') {
      ++pos_;
      // ICU's "$" also matches before a line end that closes the input, whereas ECMAScript's "$"
      // without the "m" flag matches only at the very end.
      out_ += "\\z";
      return {};
    }
    if (c == '\\' && (peek(1) == 'b' || peek(1) == 'B')) {
      const bool boundary = peek(1) == 'b';
      pos_ += 2;
      // A boundary has a word character on exactly one side, and "\B" has one on both sides or on
      // neither. The negative lookarounds also hold at the ends of the input, so there is a
      // boundary before the "a" of "ab". The outer "(?:" keeps the "|" from splitting the
      // surrounding pattern.
      const std::string w = "[" + std::string(kWord) + "]";
      out_ += boundary ? "(?:(?<=" + w + ")(?!" + w + ")|(?<!" + w + ")(?=" + w + "))"
                       : "(?:(?<=" + w + ")(?=" + w + ")|(?<!" + w + ")(?!" + w + "))";
      return {};
    }
    // Lookarounds must be tried before atom(), which would read the "(?<" of a lookbehind as the
    // start of a named group. The opener is valid ICU syntax as it stands, and the body goes
    // through disjunction(), so capturing groups inside it are still numbered.
    if (starts_with("(?=") || starts_with("(?!") || starts_with("(?<=") || starts_with("(?<!")) {
      const std::size_t opener = s_[pos_ + 2] == '<' ? 4 : 3;
      out_ += s_.substr(pos_, opener);
      pos_ += opener;
      if (auto r = disjunction(); !r) return r;
      if (peek() != ')' || at_end()) return error("unterminated group");
      ++pos_;
      out_ += ')';
      // Lookarounds take no quantifier with the "v" flag.
      return {};
    }
    // Without this reset, "(a)b*" would still hold the range of "(a)" when "b*" is read, and group
    // 1 would be recorded as optional. A range is recorded only when the minimum is zero:
    // "((a)b)*" adds [1, 2], while "((a)b)+" adds nothing.
    last_group_.reset();
    if (auto r = atom(); !r) return r;
    const auto group = last_group_;
    bool min_zero = false;
    if (auto r = quantifier(&min_zero); !r) return r;
    if (group && min_zero) optional_groups_.push_back(*group);
    return {};
  }

  platform::Status atom() {
    const char c = peek();
    if (c == '(') {
      if (starts_with("(?:")) {
        pos_ += 3;
        out_ += "(?:";
      } else if (starts_with("(?<")) {
        pos_ += 3;
        const std::size_t start = pos_;
        if (!is_name_start(peek())) return error("invalid capture group name");
        while (!at_end() && is_name_part(peek())) ++pos_;
        if (peek() != '>' || pos_ == start) return error("invalid capture group name");
        ++pos_;
        // ICU allows fewer characters in names; numbers carry the same meaning.
        out_ += '(';
      } else if (starts_with("(?")) {
        return error("invalid group");
      } else {
        ++pos_;
        out_ += '(';
      }
      // The opener just written decides: "(?:" ends in ":", and both capturing forms were written
      // as a plain "(".
      const bool capturing = out_.back() == '(';
      // Numbers follow the opening parentheses, as in scan_groups, so the number is taken before
      // the body is parsed. After the body, captures_seen_ is the number of the last group inside,
      // or still `first` if there was none.
      const unsigned first = capturing ? ++captures_seen_ : 0;
      if (auto r = disjunction(); !r) return r;
      if (peek() != ')' || at_end()) return error("unterminated group");
      ++pos_;
      out_ += ')';
      if (capturing)
        last_group_ = std::make_pair(first, captures_seen_);
      else
        last_group_.reset();
      return {};
    }
    // ICU's own "." also stops at other line ends, such as U+0085, so the set is spelled out.
    if (c == '.') {
      ++pos_;
      out_ += kDot;
      return {};
    }
    if (c == '[') return character_class();
    if (c == '\\') return atom_escape();
    // Anchors, word boundaries and lookarounds return from term() without reading a quantifier, so
    // a repeat sign behind one of them, as in "^*", ends up here as well.
    if (c == '*' || c == '+' || c == '?' || c == '{') return error("nothing to repeat");
    if (c == ')' || c == ']' || c == '}' || c == '|') return error("lone \"" + std::string(1, c) + "\"");
    // Takes a whole code point, not a byte, so that a following quantifier repeats the full
    // character.
    out_ += literal(next_code_point(s_, pos_));
    return {};
  }

  // The quantifier at pos_, if any; `min_zero` tells whether it allows no iteration.
  platform::Status quantifier(bool* min_zero) {
    const char c = peek();
    if (at_end()) return {};
    if (c == '*' || c == '+' || c == '?') {
      ++pos_;
      out_ += c;
      *min_zero = c != '+';
    } else if (c == '{') {
      // Scans ahead with p and moves pos_ only once the closing "}" is found. A minimum is
      // required, so "{,3}" is an error, while "{2,}" leaves max empty and is written back as
      // "{2,}".
      std::size_t p = pos_ + 1;
      const auto number = [&](std::string& digits) {
        while (p < s_.size() && s_[p] >= '0' && s_[p] <= '9') digits += s_[p++];
        return !digits.empty();
      };
      std::string min, max;
      if (!number(min)) return error("incomplete quantifier");
      bool has_comma = false;
      if (p < s_.size() && s_[p] == ',') {
        has_comma = true;
        ++p;
        number(max);
      }
      if (p >= s_.size() || s_[p] != '}') return error("incomplete quantifier");
      // At most nine digits reach std::stoull, so it cannot overflow. Longer numbers become
      // 1000000000, which the size check refuses.
      const auto value = [](const std::string& digits) {
        // Counts past ICU's limit are refused below; clamp to keep the comparison meaningful.
        return digits.size() > 9 ? 1000000000ULL : std::stoull(digits);
      };
      if (!max.empty() && value(max) < value(min)) return error("numbers out of order in quantifier");
      if (value(min) >= 1000000000ULL || (!max.empty() && value(max) >= 1000000000ULL)) {
        return error("quantifier too large");
      }
      *min_zero = value(min) == 0;
      out_ += "{" + std::to_string(value(min)) + (has_comma ? "," : "") +
              (max.empty() ? "" : std::to_string(value(max))) + "}";
      pos_ = p + 1;
    } else {
      return {};
    }
    if (peek() == '?' && !at_end()) {
      ++pos_;
      out_ += '?';
    }
    const char after = peek();
    // Refusing a second repeat sign also keeps "a*+" out of the output, which ICU would read as a
    // possessive quantifier.
    if (!at_end() && (after == '*' || after == '+' || after == '?' || after == '{')) {
      return error("nothing to repeat");
    }
    return {};
  }

  // \d, \w, \s and their complements as ICU set text; none for other letters.
  std::optional<std::string> class_escape_set(char letter) const {
    // Each result brings its own brackets, so it works both as an atom and as a nested set in a
    // class: "[\d_]" becomes "[[0-9]\x{5F}]".
    switch (letter) {
      case 'd':
        return "[" + std::string(kDigit) + "]";
      case 'D':
        return "[^" + std::string(kDigit) + "]";
      case 'w':
        return "[" + std::string(kWord) + "]";
      case 'W':
        return "[^" + std::string(kWord) + "]";
      case 's':
        return "[" + std::string(kSpace) + "]";
      case 'S':
        return "[^" + std::string(kSpace) + "]";
      default:
        return std::nullopt;
    }
  }

  // "\p{...}" or "\P{...}" at pos_: the ICU text (same syntax), after checking its characters.
  platform::Result<std::string> property_escape() {
    const char letter = peek(1);
    if (peek(2) != '{')
      return platform::unexpected(std::string("invalid regular expression: invalid property name"));
    const std::size_t close = s_.find('}', pos_ + 3);
    if (close == std::string_view::npos || close == pos_ + 3) {
      return platform::unexpected(std::string("invalid regular expression: invalid property name"));
    }
    const std::string_view body = s_.substr(pos_ + 3, close - (pos_ + 3));
    // Only the characters are checked, which also keeps the output ASCII. Whether a property such
    // as "Script=Greek" exists is left to ICU when the pattern is compiled.
    for (char b : body) {
      if (!is_name_part(b) && b != '=')
        return platform::unexpected(std::string("invalid regular expression: invalid property name"));
    }
    pos_ = close + 1;
    return "\\" + std::string(1, letter) + "{" + std::string(body) + "}";
  }

  // A CharacterEscape after "\" at pos_ (pos_ on the backslash): its code point.
  platform::Result<char32_t> character_escape(bool in_class) {
    // On success pos_ moves past the whole escape, and on failure it stays on the backslash. The
    // code point is returned, not written, because class_operand may need it as the end of a
    // range.
    const char c = peek(1);
    const auto fail = [](std::string_view what) {
      return platform::unexpected("invalid regular expression: " + std::string(what));
    };
    switch (c) {
      case 'f':
        pos_ += 2;
        return U'\f';
      case 'n':
        pos_ += 2;
        return U'\n';
      case 'r':
        pos_ += 2;
        return U'\r';
      case 't':
        pos_ += 2;
        return U'\t';
      case 'v':
        pos_ += 2;
        return U'\v';
      case 'c': {
        const char l = peek(2);
        if (!((l >= 'A' && l <= 'Z') || (l >= 'a' && l <= 'z'))) return fail("invalid escape");
        pos_ += 3;
        // Upper and lower case give the same control character: "J" is 74 and "j" is 106, and both
        // leave 10, a line feed.
        return static_cast<char32_t>(l % 32);
      }
      case '0':
        if (peek(2) >= '0' && peek(2) <= '9') return fail("invalid decimal escape");
        pos_ += 2;
        return U'\0';
      case 'x': {
        const int h = hex_value(peek(2)), l = hex_value(peek(3));
        if (h < 0 || l < 0) return fail("invalid escape");
        pos_ += 4;
        return static_cast<char32_t>(h * 16 + l);
      }
      case 'u': {
        auto first = unicode_escape_at(pos_);
        if (!first) return fail("invalid Unicode escape");
        char32_t value = first->first;
        std::size_t next = first->second;
        if (value >= 0xD800 && value <= 0xDBFF) {
          if (auto second = unicode_escape_at(next);
              second && second->first >= 0xDC00 && second->first <= 0xDFFF) {
            value = 0x10000 + ((value - 0xD800) << 10) + (second->first - 0xDC00);
            next = second->second;
          }
        }
        pos_ = next;
        return value;
      }
      default:
        break;
    }
    // Other characters may not be escaped needlessly, so "\a" is an error. "\-" is accepted only
    // inside a class, by the list further down.
    if (c != '\0' && (is_syntax_character(static_cast<unsigned char>(c)) || c == '/')) {
      pos_ += 2;
      return static_cast<char32_t>(c);
    }
    if (in_class) {
      // Punctuators that may be escaped inside a class with the "v" flag, and \b (backspace).
      if (c == 'b') {
        pos_ += 2;
        return U'\b';
      }
      static constexpr std::string_view kReserved = "&-!#%,:;<=>@`~";
      if (c != '\0' && kReserved.find(c) != std::string_view::npos) {
        pos_ += 2;
        return static_cast<char32_t>(c);
      }
    }
    return fail("invalid escape");
  }

  // "\uXXXX" or "\u{X...}" at `at`: the value and the position after it.
  std::optional<std::pair<char32_t, std::size_t>> unicode_escape_at(std::size_t at) const {
    if (at + 1 >= s_.size() || s_[at] != '\\' || s_[at + 1] != 'u') return std::nullopt;
    std::size_t p = at + 2;
    if (p < s_.size() && s_[p] == '{') {
      ++p;
      char32_t value = 0;
      const std::size_t start = p;
      while (p < s_.size() && hex_value(s_[p]) >= 0) {
        value = value * 16 + static_cast<char32_t>(hex_value(s_[p++]));
        // Checking after each digit keeps the value from overflowing, however many digits follow.
        // Leading zeros do not matter.
        if (value > 0x10FFFF) return std::nullopt;
      }
      if (p == start || p >= s_.size() || s_[p] != '}') return std::nullopt;
      return std::pair{value, p + 1};
    }
    if (p + 4 > s_.size()) return std::nullopt;
    char32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const int h = hex_value(s_[p + i]);
      if (h < 0) return std::nullopt;
      value = value * 16 + static_cast<char32_t>(h);
    }
    return std::pair{value, p + 4};
  }

  platform::Status atom_escape() {
    const char c = peek(1);
    if (c >= '1' && c <= '9') {
      std::size_t p = pos_ + 1;
      // The bound on n keeps it below a million, so a long run of digits cannot overflow it.
      unsigned long long n = 0;
      while (p < s_.size() && s_[p] >= '0' && s_[p] <= '9' && n < 100000) n = n * 10 + (s_[p++] - '0');
      // The count covers the whole text, so "\1(a)" is accepted although the group comes later,
      // while "\2(a)" is an error.
      if (n > groups_.count) return error("invalid escape");
      pos_ = p;
      // The "(?:" wrapper separates the number from a digit written next. "\1\x30" would otherwise
      // come out as "\10", which can mean group 10.
      out_ += "(?:\\" + std::to_string(n) + ")";
      return {};
    }
    if (c == 'k') {
      if (peek(2) != '<') return error("invalid named reference");
      const std::size_t close = s_.find('>', pos_ + 3);
      if (close == std::string_view::npos) return error("invalid named reference");
      const auto found = groups_.names.find(s_.substr(pos_ + 3, close - (pos_ + 3)));
      if (found == groups_.names.end()) return error("invalid named reference");
      pos_ = close + 1;
      out_ += "(?:\\" + std::to_string(found->second) + ")";
      return {};
    }
    if (auto set = class_escape_set(c)) {
      pos_ += 2;
      out_ += *set;
      return {};
    }
    if (c == 'p' || c == 'P') {
      auto property = property_escape();
      if (!property) return platform::unexpected(property.error());
      out_ += *property;
      return {};
    }
    auto code_point = character_escape(false);
    if (!code_point) return platform::unexpected(code_point.error());
    out_ += literal(*code_point);
    return {};
  }

  // A character class with the "v" flag: unions, ranges, nested classes, "&&" and "--".
  platform::Status character_class() {
    if (++depth_ > 200) return error("nesting too deep");
    ++pos_;
    const bool negated = peek() == '^' && !at_end();
    if (negated) ++pos_;
    // This has to come before the "[" is written, because the replacement sets bring their own
    // brackets.
    if (peek() == ']' && !at_end()) {
      ++pos_;
      // ICU has no empty class: "[]" matches nothing and "[^]" anything.
      out_ += negated ? "[\\x{0}-\\x{10FFFF}]" : "[^\\x{0}-\\x{10FFFF}]";
      --depth_;
      return {};
    }
    out_ += negated ? "[^" : "[";
    // One class may use only one kind of operation. "[ab&&c]" fails because "ab" already made it a
    // union, and "[a&&bc]" fails because "c" follows without an operator. A single first operand
    // leaves the kind open.
    enum class Kind { unknown, union_of, intersection, subtraction } kind = Kind::unknown;
    bool first = true;
    while (true) {
      if (at_end()) return error("unterminated character class");
      if (peek() == ']') {
        ++pos_;
        break;
      }
      // An operator needs a left operand. In "[&&a]" the first "&" therefore goes to
      // class_operand, and class_set_character refuses the doubled sign.
      if (!first) {
        const bool and_op = starts_with("&&");
        const bool minus_op = starts_with("--");
        if (and_op || minus_op) {
          const Kind wanted = and_op ? Kind::intersection : Kind::subtraction;
          if (kind != Kind::unknown && kind != wanted)
            return error("invalid set operation in character class");
          kind = wanted;
          pos_ += 2;
          out_ += and_op ? "&&" : "--";
          if (auto r = class_operand(false); !r) return r;
          continue;
        }
        if (kind == Kind::intersection || kind == Kind::subtraction) {
          return error("invalid set operation in character class");
        }
        kind = Kind::union_of;
      }
      if (auto r = class_operand(kind != Kind::intersection && kind != Kind::subtraction); !r) return r;
      first = false;
    }
    out_ += ']';
    --depth_;
    return {};
  }

  // One operand of a class: a nested class, a class escape, a character or (in unions) a range.
  platform::Status class_operand(bool range_allowed) {
    if (at_end()) return error("unterminated character class");
    const char c = peek();
    if (c == '[') return character_class();
    if (c == '\\') {
      if (auto set = class_escape_set(peek(1))) {
        pos_ += 2;
        out_ += *set;
        return {};
      }
      if (peek(1) == 'p' || peek(1) == 'P') {
        auto property = property_escape();
        if (!property) return platform::unexpected(property.error());
        out_ += *property;
        return {};
      }
      if (peek(1) == 'q') return error("string alternatives in a class are not supported");
    }
    auto low = class_set_character();
    if (!low) return platform::unexpected(low.error());
    // Looking one character past the "-" keeps "[a--b]" a subtraction and not a range. Operands of
    // "&&" and "--" come here with range_allowed false, so a range there has to be put in a nested
    // class, as in "[\w--[a-f]]".
    if (range_allowed && peek() == '-' && peek(1) != '-' && !at_end()) {
      ++pos_;
      auto high = class_set_character();
      if (!high) return platform::unexpected(high.error());
      // The ends are compared as code points and may be equal, so "[a-a]" is valid and "[z-a]" is
      // not.
      if (*high < *low) return error("range out of order in character class");
      out_ += literal(*low) + "-" + literal(*high);
      return {};
    }
    out_ += literal(*low);
    return {};
  }

  platform::Result<char32_t> class_set_character() {
    if (at_end())
      return platform::unexpected(std::string("invalid regular expression: unterminated character class"));
    const char c = peek();
    if (c == '\\') return character_escape(true);
    static constexpr std::string_view kSyntax = "()[]{}/-|";
    // These characters need a backslash inside a class. "[a-]" fails here because "]" is read as
    // the upper end of a range, whereas "[a\-]" holds the two characters.
    if (kSyntax.find(c) != std::string_view::npos) {
      return platform::unexpected(
          std::string("invalid regular expression: invalid character in character class"));
    }
    static constexpr std::string_view kDoubled = "&!#$%*+,.:;<=>?@^`~";
    // Only the doubled form is refused: "[a&b]" contains a plain "&", but "[a!!b]" is an error.
    if (kDoubled.find(c) != std::string_view::npos && peek(1) == c) {
      return platform::unexpected(
          std::string("invalid regular expression: invalid set operation in character class"));
    }
    return next_code_point(s_, pos_);
  }

  std::string_view s_;
  GroupScan groups_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  std::string out_;
  unsigned captures_seen_ = 0;
  std::optional<std::pair<unsigned, unsigned>> last_group_;
  std::vector<std::pair<unsigned, unsigned>> optional_groups_;
};

}  // namespace

struct Regexp::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;
  unsigned capture_count = 0;
  std::vector<std::pair<unsigned, unsigned>> optional_groups;
};

platform::Result<IcuRegexpSource> translate_regexp(std::string_view ecmascript) {
  return Translator(ecmascript).run();
}

// Does not check the syntax, so text that translate_regexp would refuse still gets a count.
unsigned count_capturing_groups(std::string_view ecmascript) {
  return scan_groups(ecmascript).count;
}

platform::Result<Regexp> Regexp::compile(std::string_view ecmascript, bool ignore_case) {
  auto source = translate_regexp(ecmascript);
  if (!source) return platform::unexpected(source.error());
  UErrorCode status = U_ZERO_ERROR;
  UParseError parse_error;
  const uint32_t flags = ignore_case ? UREGEX_CASE_INSENSITIVE : 0;
  std::unique_ptr<icu::RegexPattern> pattern(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(source->pattern), flags, parse_error, status));
  // Text that was translated without error can still fail here, for instance on an unknown
  // property name or a lookbehind of unbounded length.
  if (U_FAILURE(status) || !pattern) {
    return platform::unexpected("invalid regular expression: " + std::string(u_errorName(status)));
  }
  auto impl = std::make_shared<Impl>();
  impl->pattern = std::move(pattern);
  impl->capture_count = source->capture_count;
  impl->optional_groups = std::move(source->optional_groups);
  return Regexp(std::move(impl));
}

std::optional<Captures> Regexp::exec(std::string_view input) const {
  if (!impl_) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // The matcher refers to this string and does not copy it, so the string must be a named local
  // declared before the matcher and destroyed after it.
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(input.data(), input.size()));
  // The compiled pattern is shared; each call gets a matcher of its own.
  std::unique_ptr<icu::RegexMatcher> matcher(impl_->pattern->matcher(text, status));
  if (U_FAILURE(status) || !matcher) return std::nullopt;
  matcher->setTimeLimit(kMatchTimeLimit, status);
  // find searches the whole input, so a pattern that must cover all of it needs "^" and "$".
  // Running into the time limit shows up in status, and the caller sees it as no match.
  if (!matcher->find(status) || U_FAILURE(status)) return std::nullopt;
  Captures captures;
  const int32_t groups = matcher->groupCount();
  captures.reserve(static_cast<std::size_t>(groups));
  for (int32_t i = 1; i <= groups; ++i) {
    // start gives -1 for a group that took no part in the match. Clearing status lets the
    // remaining groups be read after a failure.
    if (matcher->start(i, status) < 0 || U_FAILURE(status)) {
      status = U_ZERO_ERROR;
      captures.emplace_back(std::nullopt);
      continue;
    }
    std::string value;
    matcher->group(i, status).toUTF8String(value);
    captures.emplace_back(std::move(value));
  }
  // An empty capture of a group that may repeat zero times means no iteration took part.
  for (const auto& [first, last] : impl_->optional_groups) {
    // For "(a*)?b" on "b", ICU reports group 1 as empty. The recorded range [1, 1] turns that into
    // no capture, as in ECMAScript. Groups nested inside are cleared with it, since they belong to
    // the same rejected iteration.
    if (first > captures.size() || !captures[first - 1] || !captures[first - 1]->empty()) continue;
    for (unsigned g = first; g <= last && g <= captures.size(); ++g) captures[g - 1].reset();
  }
  return captures;
}

bool Regexp::test(std::string_view input) const {
  return exec(input).has_value();
}

}  // namespace weburl::pattern
