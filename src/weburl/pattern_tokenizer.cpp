/*
 * Splits URL pattern text into tokens, ending with an end token. The loop in run() decodes the
 * code point at index_ and either adds a token or hands over to name() or regexp(). Tokens are
 * stored by add_token, which also moves index_, so a branch that goes on without adding one would
 * loop forever. The policy decides whether a syntax error ends the run or becomes an invalid_char
 * token.
 */
#include "weburl/pattern_tokenizer.h"

#include "weburl/pattern_text.h"

namespace weburl::pattern {

namespace {

class Tokenizer {
 public:
  Tokenizer(std::string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  // Moves tokens_ out at the end, so a Tokenizer is good for one run.
  platform::Result<std::vector<Token>> run() {
    while (index_ < input_.size()) {
      seek_and_get_next_code_point(index_);
      if (code_point_ == '*') {
        add_token_with_default_position_and_length(TokenType::asterisk);
        continue;
      }
      if (code_point_ == '+' || code_point_ == '?') {
        add_token_with_default_position_and_length(TokenType::other_modifier);
        continue;
      }
      if (code_point_ == '\\') {
        // The backslash is a single byte, so it is the last character exactly when index_ is the
        // last offset.
        if (index_ == input_.size() - 1) {
          if (auto s = tokenizing_error(next_index_, index_, "a backslash ends the pattern"); !s) {
            return platform::unexpected(s.error());
          }
          continue;
        }
        // The value leaves the backslash out: for "\*" at index 0 the token has index 0 and value
        // "*", and reading goes on at 2.
        const std::size_t escaped_index = next_index_;
        get_next_code_point();
        add_token(TokenType::escaped_char, next_index_, escaped_index, next_index_ - escaped_index);
        continue;
      }
      if (code_point_ == '{') {
        add_token_with_default_position_and_length(TokenType::open);
        continue;
      }
      if (code_point_ == '}') {
        add_token_with_default_position_and_length(TokenType::close);
        continue;
      }
      if (code_point_ == ':') {
        if (auto s = name(); !s) return platform::unexpected(s.error());
        continue;
      }
      if (code_point_ == '(') {
        if (auto s = regexp(); !s) return platform::unexpected(s.error());
        continue;
      }
      add_token_with_default_position_and_length(TokenType::character);
    }
    add_token_with_default_length(TokenType::end, index_, index_);
    return std::move(tokens_);
  }

 private:
  // ":" followed by the longest run of name code points.
  platform::Status name() {
    std::size_t name_position = next_index_;
    const std::size_t name_start = name_position;
    while (name_position < input_.size()) {
      seek_and_get_next_code_point(name_position);
      if (!is_valid_name_code_point(code_point_, name_position == name_start)) break;
      name_position = next_index_;
    }
    // With no name after it, the ":" alone becomes the invalid token under the lenient policy, and
    // reading resumes right behind it. Otherwise ":id/" gives the value "id", and "/" is read
    // next.
    if (name_position <= name_start)
      return tokenizing_error(name_start, index_, "a name is missing after \":\"");
    add_token_with_default_length(TokenType::name, name_position, name_start);
    return {};
  }

  // "(" up to its balanced ")": ASCII only, and every inner group must start with "(?".
  platform::Status regexp() {
    // Starts at 1 for the "(" that run() has already read. Character classes are not recognized,
    // so an unescaped parenthesis inside "[...]" counts too. Each error passes regexp_start as the
    // next position, so under the lenient policy only the "(" becomes invalid and the group's
    // content is read again as ordinary pattern text.
    int depth = 1;
    std::size_t regexp_position = next_index_;
    const std::size_t regexp_start = regexp_position;
    while (regexp_position < input_.size()) {
      seek_and_get_next_code_point(regexp_position);
      if (code_point_ >= 0x80) {
        return tokenizing_error(regexp_start, index_,
                                "a regular expression group holds a non-ASCII character");
      }
      if (regexp_position == regexp_start && code_point_ == '?') {
        return tokenizing_error(regexp_start, index_, "a regular expression group starts with \"?\"");
      }
      if (code_point_ == '\\') {
        if (regexp_position == input_.size() - 1) {
          return tokenizing_error(regexp_start, index_, "a regular expression group ends in a backslash");
        }
        // Takes the escaped character together with its backslash, so "\(" and "\)" leave the
        // depth alone.
        get_next_code_point();
        if (code_point_ >= 0x80) {
          return tokenizing_error(regexp_start, index_,
                                  "a regular expression group holds a non-ASCII character");
        }
        regexp_position = next_index_;
        continue;
      }
      if (code_point_ == ')') {
        --depth;
        if (depth == 0) {
          regexp_position = next_index_;
          break;
        }
      } else if (code_point_ == '(') {
        ++depth;
        if (regexp_position == input_.size() - 1) {
          return tokenizing_error(regexp_start, index_, "a regular expression group is not closed");
        }
        const std::size_t temporary_position = next_index_;
        get_next_code_point();
        if (code_point_ != '?') {
          return tokenizing_error(regexp_start, index_,
                                  "a capturing group inside a regular expression group");
        }
        // The look at the character after "(" moved next_index_, so it is put back and the "?" is
        // read again as part of the content.
        next_index_ = temporary_position;
      }
      regexp_position = next_index_;
    }
    if (depth != 0) return tokenizing_error(regexp_start, index_, "a regular expression group is not closed");
    // regexp_position is past the closing ")", hence the extra 1. For "(a(?:b))" at index 0 it is
    // 8 and regexp_start is 1, so the length is 6 and the value "a(?:b)". Depth 0 guarantees that
    // a ")" was read, so the subtraction cannot wrap.
    const std::size_t regexp_length = regexp_position - regexp_start - 1;
    if (regexp_length == 0)
      return tokenizing_error(regexp_start, index_, "a regular expression group is empty");
    add_token(TokenType::regexp, regexp_position, regexp_start, regexp_length);
    return {};
  }

  platform::Status tokenizing_error(std::size_t next_position, std::size_t value_position,
                                    std::string_view what) {
    if (policy_ == TokenizePolicy::strict) {
      return platform::unexpected("invalid URL pattern: " + std::string(what) + " at index " +
                                  std::to_string(value_position));
    }
    add_token_with_default_length(TokenType::invalid_char, next_position, value_position);
    return {};
  }

  void get_next_code_point() { code_point_ = next_code_point(input_, next_index_); }

  void seek_and_get_next_code_point(std::size_t index) {
    next_index_ = index;
    get_next_code_point();
  }

  void add_token(TokenType type, std::size_t next_position, std::size_t value_position,
                 std::size_t value_length) {
    // The token takes index_ before it moves, so it points to the token's first byte even when the
    // value starts later, as with ":id". The value is a copy and does not depend on the input
    // staying alive.
    tokens_.push_back(Token{type, index_, std::string(input_.substr(value_position, value_length))});
    index_ = next_position;
  }

  void add_token_with_default_length(TokenType type, std::size_t next_position, std::size_t value_position) {
    // next_position must not be smaller than value_position, or the unsigned length wraps.
    add_token(type, next_position, value_position, next_position - value_position);
  }

  void add_token_with_default_position_and_length(TokenType type) {
    add_token_with_default_length(type, next_index_, index_);
  }

  std::string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  // Runs ahead of index_ while a token is being read; index_ moves only when a token is added.
  std::size_t next_index_ = 0;
  char32_t code_point_ = 0;
};

}  // namespace

platform::Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

}  // namespace weburl::pattern
