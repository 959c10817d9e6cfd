/*
 * Turns a component's pattern text into a list of parts, and turns such a list into a regular
 * expression or back into normalized pattern text. parse_pattern_string tokenizes strictly and
 * runs a recursive-free, left-to-right parser that gathers plain characters in a pending buffer
 * and passes them through the encoding callback when a group or the end is reached. Wildcard parts
 * carry just their type, so both generators rebuild the regexp from the options and need the same
 * options as the parse. The pattern generator adds braces and escapes where the plain form would
 * be read back differently.
 */
#include "weburl/pattern_parser.h"

#include <optional>

#include "weburl/pattern_text.h"
#include "weburl/pattern_tokenizer.h"

namespace weburl::pattern {

namespace {

std::string_view modifier_to_string(PartModifier modifier) {
  switch (modifier) {
    case PartModifier::zero_or_more:
      return "*";
    case PartModifier::optional:
      return "?";
    case PartModifier::one_or_more:
      return "+";
    case PartModifier::none:
      break;
  }
  return "";
}

// Keeps a reference to the encoding callback, which must outlive the parser. run consumes the
// tokens and moves the parts out, so an instance serves for one call.
class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, const Options& options, const EncodingCallback& encode)
      : tokens_(std::move(tokens)),
        encode_(encode),
        segment_wildcard_regexp_(generate_segment_wildcard_regexp(options)),
        prefix_code_point_(options.prefix) {}

  platform::Result<std::vector<Part>> run() {
    while (index_ < tokens_.size()) {
      // The three attempts together read an optional character, name and regexp or wildcard in a
      // row, as in "/:id(x)". The character is consumed even when no group follows, so the fixed
      // text branch below has to pick it up.
      const Token* char_token = try_consume(TokenType::character);
      const Token* name_token = try_consume(TokenType::name);
      const Token* regexp_or_wildcard_token = try_consume_regexp_or_wildcard(name_token);
      if (name_token || regexp_or_wildcard_token) {
        std::string prefix = char_token ? char_token->value : "";
        // Just the configured prefix character joins the group. With pathname options the "/" of
        // "/:id" becomes its prefix; with hostname options the "." of "a.:b" stays fixed text.
        if (!prefix.empty() && prefix != prefix_code_point_) {
          pending_fixed_value_ += prefix;
          prefix.clear();
        }
        // Text before the group must become a part first, or the parts would be out of order.
        if (auto s = maybe_add_part_from_pending_fixed_value(); !s) return platform::unexpected(s.error());
        const Token* modifier_token = try_consume_modifier();
        if (auto s = add_part(prefix, name_token, regexp_or_wildcard_token, "", modifier_token); !s) {
          return platform::unexpected(s.error());
        }
        continue;
      }
      const Token* fixed_token = char_token ? char_token : try_consume(TokenType::escaped_char);
      if (fixed_token) {
        pending_fixed_value_ += fixed_token->value;
        continue;
      }
      // Braces allow a prefix and suffix of any length around at most one name, regexp or
      // wildcard, with the modifier after the closing brace applying to all of it.
      if (try_consume(TokenType::open)) {
        const std::string prefix = consume_text();
        name_token = try_consume(TokenType::name);
        regexp_or_wildcard_token = try_consume_regexp_or_wildcard(name_token);
        const std::string suffix = consume_text();
        if (auto s = consume_required(TokenType::close, "\"}\""); !s) return platform::unexpected(s.error());
        const Token* modifier_token = try_consume_modifier();
        if (auto s = add_part(prefix, name_token, regexp_or_wildcard_token, suffix, modifier_token); !s) {
          return platform::unexpected(s.error());
        }
        continue;
      }
      // Nothing else may start here, so a stray "}" or modifier is reported as an error. Consuming
      // the end token moves index_ past the list and ends the loop.
      if (auto s = maybe_add_part_from_pending_fixed_value(); !s) return platform::unexpected(s.error());
      if (auto s = consume_required(TokenType::end, "the end of the pattern"); !s) {
        return platform::unexpected(s.error());
      }
    }
    return std::move(parts_);
  }

 private:
  // The returned pointer refers into tokens_, which stays unchanged during the parse, so it
  // remains valid while later tokens are consumed.
  const Token* try_consume(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }

  // An asterisk token serves both as wildcard and as modifier. In "**" the first is taken as the
  // wildcard and the second, found here, as its modifier.
  const Token* try_consume_modifier() {
    if (const Token* token = try_consume(TokenType::other_modifier)) return token;
    return try_consume(TokenType::asterisk);
  }

  // After a name an asterisk is left alone, so that ":a*" is a repeated name and not a name
  // followed by a wildcard.
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* token = try_consume(TokenType::regexp);
    if (!name_token && !token) token = try_consume(TokenType::asterisk);
    return token;
  }

  platform::Status consume_required(TokenType type, std::string_view what) {
    if (try_consume(type)) return {};
    // In range as long as the token list closes with an end token, since that one is consumed by
    // the last step of run and by nothing before it.
    const Token& found = tokens_[index_];
    return platform::unexpected("invalid URL pattern: expected " + std::string(what) + " at index " +
                                std::to_string(found.index));
  }

  std::string consume_text() {
    std::string result;
    while (true) {
      const Token* token = try_consume(TokenType::character);
      if (!token) token = try_consume(TokenType::escaped_char);
      if (!token) break;
      result += token->value;
    }
    return result;
  }

  // Encodes the whole run of text in one call, so the callback sees "abc" and not three single
  // characters. An empty buffer adds no part.
  platform::Status maybe_add_part_from_pending_fixed_value() {
    if (pending_fixed_value_.empty()) return {};
    auto encoded = encode_(pending_fixed_value_);
    if (!encoded) return platform::unexpected(encoded.error());
    pending_fixed_value_.clear();
    parts_.push_back(Part{PartType::fixed_text, std::move(*encoded), PartModifier::none, "", "", ""});
    return {};
  }

  platform::Status add_part(const std::string& prefix, const Token* name_token,
                            const Token* regexp_or_wildcard_token, const std::string& suffix,
                            const Token* modifier_token) {
    PartModifier modifier = PartModifier::none;
    if (modifier_token) {
      if (modifier_token->value == "?") {
        modifier = PartModifier::optional;
      } else if (modifier_token->value == "*") {
        modifier = PartModifier::zero_or_more;
      } else {
        modifier = PartModifier::one_or_more;
      }
    }
    // Braces without a modifier change nothing around plain text: "a{b}c" becomes the single text
    // "abc". The suffix is empty in this case, because the prefix has already taken all the text.
    if (!name_token && !regexp_or_wildcard_token && modifier == PartModifier::none) {
      pending_fixed_value_ += prefix;
      return {};
    }
    if (auto s = maybe_add_part_from_pending_fixed_value(); !s) return s;
    if (!name_token && !regexp_or_wildcard_token) {
      // A group of fixed text with a modifier: "{abc}?".
      if (prefix.empty()) return {};
      auto encoded = encode_(prefix);
      if (!encoded) return platform::unexpected(encoded.error());
      parts_.push_back(Part{PartType::fixed_text, std::move(*encoded), modifier, "", "", ""});
      return {};
    }
    std::string regexp_value;
    if (!regexp_or_wildcard_token) {
      regexp_value = segment_wildcard_regexp_;
    } else if (regexp_or_wildcard_token->type == TokenType::asterisk) {
      regexp_value = kFullWildcardRegexpValue;
    } else {
      regexp_value = regexp_or_wildcard_token->value;
    }
    // Compares text so that equal spellings give equal parts: with pathname options a handwritten
    // "([^\/]+?)" becomes a segment wildcard and "(.*)" a full wildcard. The value is then
    // dropped, as the type is enough to rebuild it.
    PartType type = PartType::regexp;
    if (regexp_value == segment_wildcard_regexp_) {
      type = PartType::segment_wildcard;
      regexp_value.clear();
    } else if (regexp_value == kFullWildcardRegexpValue) {
      type = PartType::full_wildcard;
      regexp_value.clear();
    }
    std::string name;
    if (name_token) {
      name = name_token->value;
    } else {
      name = std::to_string(next_numeric_name_++);
    }
    // Fixed text parts have an empty name and do not collide. A pattern such as "/:id/:id" is
    // refused here.
    for (const Part& part : parts_) {
      if (part.name == name)
        return platform::unexpected("invalid URL pattern: duplicate group name \"" + name + "\"");
    }
    // Prefix and suffix are encoded separately from each other and from the neighbouring fixed
    // text.
    auto encoded_prefix = encode_(prefix);
    if (!encoded_prefix) return platform::unexpected(encoded_prefix.error());
    auto encoded_suffix = encode_(suffix);
    if (!encoded_suffix) return platform::unexpected(encoded_suffix.error());
    parts_.push_back(Part{type, std::move(regexp_value), modifier, std::move(name),
                          std::move(*encoded_prefix), std::move(*encoded_suffix)});
    return {};
  }

  std::vector<Token> tokens_;
  const EncodingCallback& encode_;
  std::string segment_wildcard_regexp_;
  std::string prefix_code_point_;
  std::vector<Part> parts_;
  std::string pending_fixed_value_;
  std::size_t index_ = 0;
  unsigned next_numeric_name_ = 0;
};

}  // namespace

Options default_options() {
  return Options{"", "", false};
}
// With "." as delimiter, a named group matches within one label. The empty prefix keeps the dots
// in the fixed text.
Options hostname_options() {
  return Options{".", "", false};
}
Options pathname_options() {
  return Options{"/", "/", false};
}

platform::Result<std::vector<Part>> parse_pattern_string(std::string_view input, const Options& options,
                                                         const EncodingCallback& encode) {
  auto tokens = tokenize(input, TokenizePolicy::strict);
  if (!tokens) return platform::unexpected(tokens.error());
  return PatternParser(std::move(*tokens), options, encode).run();
}

// Gives "[^\/]+?" for pathnames. An empty delimiter gives "[^]+?", which in ECMAScript matches one
// or more of any character.
std::string generate_segment_wildcard_regexp(const Options& options) {
  return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

// Working byte by byte is fine for UTF-8, as the bytes of a multibyte character never equal an
// ASCII one.
std::string escape_regexp_string(std::string_view input) {
  std::string result;
  result.reserve(input.size());
  for (char c : input) {
    switch (c) {
      case '.':
      case '+':
      case '*':
      case '?':
      case '^':
      case '$':
      case '{':
      case '}':
      case '(':
      case ')':
      case '[':
      case ']':
      case '|':
      case '/':
      case '\\':
        result += '\\';
        break;
      default:
        break;
    }
    result += c;
  }
  return result;
}

// Keeps literal text literal when the pattern is parsed again: "a:b" becomes "a\:b", which would
// otherwise contain a group named "b".
std::string escape_pattern_string(std::string_view input) {
  std::string result;
  result.reserve(input.size());
  for (char c : input) {
    switch (c) {
      case '+':
      case '*':
      case '?':
      case ':':
      case '{':
      case '}':
      case '(':
      case ')':
      case '\\':
        result += '\\';
        break;
      default:
        break;
    }
    result += c;
  }
  return result;
}

// With pathname options "/foo/:id" gives "^\/foo(?:\/([^\/]+?))$" and the name "id". Names are
// added in the order of the capturing groups written here; the helper groups are non-capturing so
// as not to shift that numbering.
RegularExpressionAndNames generate_regular_expression_and_name_list(const std::vector<Part>& parts,
                                                                    const Options& options) {
  RegularExpressionAndNames out;
  std::string& result = out.regular_expression;
  result = "^";
  for (const Part& part : parts) {
    const std::string_view modifier = modifier_to_string(part.modifier);
    if (part.type == PartType::fixed_text) {
      if (part.modifier == PartModifier::none) {
        result += escape_regexp_string(part.value);
      } else {
        // The group makes the modifier cover the whole text: "{abc}?" gives "(?:abc)?", not an
        // optional "c".
        result += "(?:" + escape_regexp_string(part.value) + ")";
        result += modifier;
      }
      continue;
    }
    out.names.push_back(part.name);
    std::string regexp_value = part.value;
    if (part.type == PartType::segment_wildcard) {
      regexp_value = generate_segment_wildcard_regexp(options);
    } else if (part.type == PartType::full_wildcard) {
      regexp_value = kFullWildcardRegexpValue;
    }
    const bool single = part.modifier == PartModifier::none || part.modifier == PartModifier::optional;
    if (part.prefix.empty() && part.suffix.empty()) {
      if (single) {
        result += "(" + regexp_value + ")";
        result += modifier;
      } else {
        // The repetition sits inside the capture, so the group yields everything matched and not
        // just the last round.
        result += "((?:" + regexp_value + ")";
        result += modifier;
        result += ")";
      }
      continue;
    }
    const std::string prefix = escape_regexp_string(part.prefix);
    const std::string suffix = escape_regexp_string(part.suffix);
    if (single) {
      // An optional modifier covers prefix and suffix too, so "/:id?" also matches when the slash
      // is missing.
      result += "(?:" + prefix + "(" + regexp_value + ")" + suffix + ")";
      result += modifier;
      continue;
    }
    // Suffix and prefix are required between repetitions but stay outside the capture at both
    // ends: "/:a+" on "/x/y" captures "x/y". This form needs at least one round, so zero_or_more
    // makes the whole of it optional.
    result += "(?:" + prefix + "((?:" + regexp_value + ")(?:" + suffix + prefix + "(?:" + regexp_value +
              "))*)" + suffix + ")";
    if (part.modifier == PartModifier::zero_or_more) result += "?";
  }
  result += "$";
  return out;
}

std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options) {
  std::string result;
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const Part& part = parts[index];
    const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
    const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
    const std::string_view modifier = modifier_to_string(part.modifier);
    if (part.type == PartType::fixed_text) {
      if (part.modifier == PartModifier::none) {
        result += escape_pattern_string(part.value);
      } else {
        result += "{" + escape_pattern_string(part.value) + "}";
        result += modifier;
      }
      continue;
    }
    // A leading digit marks a number given by add_part to an unnamed group; such names are not
    // written out.
    const bool custom_name = !is_ascii_digit(static_cast<unsigned char>(part.name[0]));
    // A suffix, or a prefix other than the one a group takes by itself, can be expressed with
    // braces alone.
    bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    if (!needs_grouping && custom_name && part.type == PartType::segment_wildcard &&
        part.modifier == PartModifier::none && next && next->prefix.empty() && next->suffix.empty()) {
      // ":a" followed by text that could continue the name, or by an unnamed group, needs braces
      // to keep its meaning when read back.
      if (next->type == PartType::fixed_text) {
        // "{:a}b" must keep its braces, since ":ab" would be one longer name.
        needs_grouping =
            !next->value.empty() && is_valid_name_code_point(code_point_at(next->value, 0), false);
      } else {
        // Without braces, ":a" before "(x)" would take it as its own regexp, and before "*" would
        // take that as a modifier.
        needs_grouping = is_ascii_digit(static_cast<unsigned char>(next->name[0]));
      }
    }
    // In the pathname "/{:a}" the slash is fixed text and the group has no prefix. Written as
    // "/:a", the slash would become the group's prefix on the next parse.
    if (!needs_grouping && part.prefix.empty() && previous && previous->type == PartType::fixed_text &&
        !previous->value.empty() && !options.prefix.empty() &&
        last_code_point(previous->value) == code_point_at(options.prefix, 0)) {
      needs_grouping = true;
    }
    if (needs_grouping) result += "{";
    result += escape_pattern_string(part.prefix);
    if (custom_name) result += ":" + part.name;
    if (part.type == PartType::regexp) {
      result += "(" + part.value + ")";
    } else if (part.type == PartType::segment_wildcard && !custom_name) {
      // An unnamed segment wildcard has no short form, so its regexp is spelled out; add_part
      // recognizes that text and restores the type.
      result += "(" + generate_segment_wildcard_regexp(options) + ")";
    } else if (part.type == PartType::full_wildcard) {
      // A bare "*" straight after a group without a modifier would be read as that group's
      // modifier, so "(a)(.*)" keeps the long form. A brace, a prefix or an existing modifier in
      // between makes "*" unambiguous.
      if (!custom_name &&
          (!previous || previous->type == PartType::fixed_text || previous->modifier != PartModifier::none ||
           needs_grouping || !part.prefix.empty())) {
        result += "*";
      } else {
        result += "(" + std::string(kFullWildcardRegexpValue) + ")";
      }
    }
    // In "{:a\b}" the backslash ends the name before the suffix "b". Groups with a written regexp
    // end in ")" and need no such separator.
    if (part.type == PartType::segment_wildcard && custom_name && !part.suffix.empty() &&
        is_valid_name_code_point(code_point_at(part.suffix, 0), false)) {
      result += "\\";
    }
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += "}";
    // Comes after the closing brace so that it applies to prefix and suffix as well.
    result += modifier;
  }
  return result;
}

}  // namespace weburl::pattern
