/*
 * Splits a URLPattern constructor string into per-component pattern texts by walking the lenient
 * token list as a state machine. parse_constructor_string tokenizes the input and hands the tokens
 * to a one-shot parser, whose run loop tests the current token against the delimiters of the
 * current state. At a delimiter, change_state cuts the finished component out of the input, and
 * rewind_and_set_state reads a stretch again once its kind is known. The states share one token
 * cursor and one component start, both counted in tokens. Components after the last one found stay
 * absent, while skipped earlier ones get defaults.
 */
#include "weburl/pattern_constructor_string.h"

#include <optional>
#include <string>
#include <vector>

#include "weburl/pattern_tokenizer.h"

namespace weburl::pattern {

namespace {

// Two states are lookahead rather than components: init scans for a protocol suffix, and authority
// scans for "@" to learn whether credentials come first. Neither stores text.
enum class State {
  init,
  protocol,
  authority,
  username,
  password,
  hostname,
  port,
  pathname,
  search,
  hash,
  done
};

// Holds a view of the input and a reference to the check, so it must not outlive either. run moves
// the result out, so an instance serves for one call.
class ConstructorStringParser {
 public:
  ConstructorStringParser(std::string_view input, std::vector<Token> tokens, const SpecialSchemeCheck& check)
      : input_(input), tokens_(std::move(tokens)), check_(check) {}

  platform::Result<UrlPatternInit> run() {
    while (token_index_ < tokens_.size()) {
      // One step is the default; change_state and the rewinds set it to 0 because they have
      // already placed token_index_ on the token to read next.
      token_increment_ = 1;
      if (tokens_[token_index_].type == TokenType::end) {
        if (state_ == State::init) {
          // No ":" anywhere: the whole input is a relative pattern.
          rewind();
          if (is_hash_prefix()) {
            change_state(State::hash, 1);
          } else if (is_search_prefix()) {
            change_state(State::search, 1);
          } else {
            change_state(State::pathname, 0);
          }
          token_index_ += token_increment_;
          continue;
        }
        if (state_ == State::authority) {
          rewind_and_set_state(State::hostname);
          token_index_ += token_increment_;
          continue;
        }
        // Stores the last open component, which runs up to the end token.
        change_state(State::done, 0);
        break;
      }
      if (is_group_open()) {
        ++group_depth_;
        token_index_ += token_increment_;
        continue;
      }
      // Delimiters inside braces belong to the group and must not split the string. The closing
      // token itself falls through to the switch, where it matches no delimiter.
      if (group_depth_ > 0) {
        if (is_group_close()) {
          --group_depth_;
        } else {
          token_index_ += token_increment_;
          continue;
        }
      }
      switch (state_) {
        case State::init:
          // Goes back to the first token so that the protocol state can collect the text before
          // the ":".
          if (is_protocol_suffix()) rewind_and_set_state(State::protocol);
          break;
        case State::protocol:
          if (is_protocol_suffix()) {
            // Must run while the cursor is still on the ":", since the protocol text is cut at the
            // cursor, and before change_state, which uses the answer to choose a default pathname.
            if (auto s = compute_protocol_matches_special_scheme(); !s)
              return platform::unexpected(s.error());
            State next_state = State::pathname;
            std::size_t skip = 1;
            if (next_is_authority_slashes()) {
              next_state = State::authority;
              skip = 3;
            } else if (protocol_matches_special_scheme_) {
              next_state = State::authority;
            }
            change_state(next_state, skip);
          }
          break;
        case State::authority:
          // A ":" here is ambiguous: it may precede a password or a port. The scan passes over it
          // until "@" selects username or another delimiter selects hostname, then starts again
          // from the first authority token.
          if (is_identity_terminator()) {
            rewind_and_set_state(State::username);
          } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
            rewind_and_set_state(State::hostname);
          }
          break;
        case State::username:
          if (is_password_prefix()) {
            change_state(State::password, 1);
          } else if (is_identity_terminator()) {
            change_state(State::hostname, 1);
          }
          break;
        case State::password:
          if (is_identity_terminator()) change_state(State::hostname, 1);
          break;
        case State::hostname:
          // A ":" within brackets is part of an IPv6 address: in "[::1]:80" the port starts at the
          // last ":", where the depth is back to 0.
          if (is_ipv6_open()) {
            ++hostname_ipv6_bracket_depth_;
          } else if (is_ipv6_close()) {
            --hostname_ipv6_bracket_depth_;
          } else if (is_port_prefix() && hostname_ipv6_bracket_depth_ == 0) {
            change_state(State::port, 1);
          } else if (is_pathname_start()) {
            // Skips nothing, because the "/" is part of the pathname, unlike "?" and "#", which
            // are dropped from their components.
            change_state(State::pathname, 0);
          } else if (is_search_prefix()) {
            change_state(State::search, 1);
          } else if (is_hash_prefix()) {
            change_state(State::hash, 1);
          }
          break;
        case State::port:
          if (is_pathname_start()) {
            change_state(State::pathname, 0);
          } else if (is_search_prefix()) {
            change_state(State::search, 1);
          } else if (is_hash_prefix()) {
            change_state(State::hash, 1);
          }
          break;
        case State::pathname:
          if (is_search_prefix()) {
            change_state(State::search, 1);
          } else if (is_hash_prefix()) {
            change_state(State::hash, 1);
          }
          break;
        case State::search:
          if (is_hash_prefix()) change_state(State::hash, 1);
          break;
        case State::hash:
        case State::done:
          break;
      }
      token_index_ += token_increment_;
    }
    // A hostname without a port means the default port, not any port.
    if (result_.hostname && !result_.port) result_.port = "";
    return std::move(result_);
  }

 private:
  // Null for init, authority and done, which have no text to store.
  std::optional<std::string>* component(State state) {
    switch (state) {
      case State::protocol:
        return &result_.protocol;
      case State::username:
        return &result_.username;
      case State::password:
        return &result_.password;
      case State::hostname:
        return &result_.hostname;
      case State::port:
        return &result_.port;
      case State::pathname:
        return &result_.pathname;
      case State::search:
        return &result_.search;
      case State::hash:
        return &result_.hash;
      default:
        return nullptr;
    }
  }

  static bool in(State state, std::initializer_list<State> states) {
    for (State s : states) {
      if (s == state) return true;
    }
    return false;
  }

  // Ends the current component just before the cursor and starts the next one `skip` tokens later.
  // The text has to be cut before token_index_ moves.
  void change_state(State new_state, std::size_t skip) {
    if (auto* slot = component(state_)) *slot = make_component_string();
    if (state_ != State::init && new_state != State::done) {
      using enum State;
      if (in(state_, {protocol, authority, username, password}) &&
          in(new_state, {port, pathname, search, hash}) && !result_.hostname) {
        result_.hostname = "";
      }
      if (in(state_, {protocol, authority, username, password, hostname, port}) &&
          in(new_state, {search, hash}) && !result_.pathname) {
        result_.pathname = protocol_matches_special_scheme_ ? "/" : "";
      }
      if (in(state_, {protocol, authority, username, password, hostname, port, pathname}) &&
          new_state == hash && !result_.search) {
        result_.search = "";
      }
    }
    state_ = new_state;
    token_index_ += skip;
    component_start_ = token_index_;
    token_increment_ = 0;
  }

  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }

  void rewind_and_set_state(State state) {
    rewind();
    state_ = state;
  }

  // Lookahead may run past the list: in "https:" the second slash test is beyond the end token and
  // gets that last token instead. The list must not be empty.
  const Token& safe_token(std::size_t index) const {
    if (index < tokens_.size()) return tokens_[index];
    return tokens_.back();
  }

  // An escaped delimiter counts too, but one that the tokenizer made into syntax, such as a "?"
  // modifier, does not.
  bool is_non_special_pattern_char(std::size_t index, std::string_view value) const {
    const Token& token = safe_token(index);
    if (token.value != value) return false;
    return token.type == TokenType::character || token.type == TokenType::escaped_char ||
           token.type == TokenType::invalid_char;
  }

  bool is_protocol_suffix() const { return is_non_special_pattern_char(token_index_, ":"); }
  bool next_is_authority_slashes() const {
    return is_non_special_pattern_char(token_index_ + 1, "/") &&
           is_non_special_pattern_char(token_index_ + 2, "/");
  }
  bool is_identity_terminator() const { return is_non_special_pattern_char(token_index_, "@"); }
  bool is_password_prefix() const { return is_non_special_pattern_char(token_index_, ":"); }
  bool is_port_prefix() const { return is_non_special_pattern_char(token_index_, ":"); }
  bool is_pathname_start() const { return is_non_special_pattern_char(token_index_, "/"); }
  bool is_hash_prefix() const { return is_non_special_pattern_char(token_index_, "#"); }
  bool is_ipv6_open() const { return is_non_special_pattern_char(token_index_, "["); }
  bool is_ipv6_close() const { return is_non_special_pattern_char(token_index_, "]"); }
  bool is_group_open() const { return tokens_[token_index_].type == TokenType::open; }
  bool is_group_close() const { return tokens_[token_index_].type == TokenType::close; }

  // A "?" is the search prefix unless it is the modifier of what stands before it.
  bool is_search_prefix() const {
    // With a "?" after plain text, as in "/a?b", the search starts; in "/:id?" the previous token
    // is a name, so the "?" stays in the pathname.
    if (is_non_special_pattern_char(token_index_, "?")) return true;
    if (tokens_[token_index_].value != "?") return false;
    if (token_index_ == 0) return true;
    const TokenType previous = safe_token(token_index_ - 1).type;
    return !(previous == TokenType::name || previous == TokenType::regexp || previous == TokenType::close ||
             previous == TokenType::asterisk);
  }

  // Cuts from the raw input rather than joining token values, so braces, escapes and regexp
  // parentheses survive for the later pattern parse. The token under the cursor is left out.
  std::string make_component_string() const {
    const std::size_t start = safe_token(component_start_).index;
    const std::size_t end = tokens_[token_index_].index;
    return std::string(input_.substr(start, end - start));
  }

  platform::Status compute_protocol_matches_special_scheme() {
    auto matches = check_(make_component_string());
    if (!matches) return platform::unexpected(matches.error());
    protocol_matches_special_scheme_ = *matches;
    return {};
  }

  std::string_view input_;
  std::vector<Token> tokens_;
  const SpecialSchemeCheck& check_;
  UrlPatternInit result_;
  // A position in tokens_, not in input_; make_component_string converts it through the token's
  // index.
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  std::size_t token_increment_ = 1;
  int group_depth_ = 0;
  int hostname_ipv6_bracket_depth_ = 0;
  bool protocol_matches_special_scheme_ = false;
  State state_ = State::init;
};

}  // namespace

platform::Result<UrlPatternInit> parse_constructor_string(
    std::string_view input, const SpecialSchemeCheck& protocol_matches_special_scheme) {
  // The lenient policy never fails.
  auto tokens = tokenize(input, TokenizePolicy::lenient);
  if (!tokens) return platform::unexpected(tokens.error());
  return ConstructorStringParser(input, std::move(*tokens), protocol_matches_special_scheme).run();
}

}  // namespace weburl::pattern
