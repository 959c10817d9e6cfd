#pragma once

// The URLPattern tokenizer: splits pattern text into tokens.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace weburl::pattern {

// Token types of the URLPattern tokenizer.
enum class TokenType {
  open,            // "{"
  close,           // "}"
  regexp,          // "(...)"
  name,            // ":name"
  character,       // any other code point
  escaped_char,    // "\" and a code point
  other_modifier,  // "?" or "+"
  asterisk,        // "*"
  end,             // the end of the input
  invalid_char,    // what the lenient policy keeps of a tokenizing error
};

// Whether a tokenizing error fails (strict) or becomes an invalid-char token (lenient).
enum class TokenizePolicy { strict, lenient };

// A token: its type, the byte offset where it starts and its value.
struct Token {
  TokenType type = TokenType::end;
  std::size_t index = 0;
  std::string value;

  friend bool operator==(const Token&, const Token&) = default;
};

// "Tokenize": the token list of the (valid UTF-8) input, which always ends with an end token;
// under the strict policy, the error text of the first tokenizing error.
[[nodiscard]] platform::Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy);

}  // namespace weburl::pattern
