#pragma once

// UTF-8 text helpers for what comes from outside: files, child processes, the environment and
// the page, none of which promise valid UTF-8.

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Whether the bytes are well-formed UTF-8.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8, each maximal ill-formed subpart replaced by one U+FFFD, as the WHATWG
// UTF-8 decoder does.
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);

// The Unicode scalar values of the text; none when it is not well-formed UTF-8.
[[nodiscard]] std::optional<std::u32string> decode_utf8(std::string_view bytes);

// How many UTF-16 code units the text needs; none when it is not well-formed UTF-8.
[[nodiscard]] std::optional<std::size_t> utf16_length(std::string_view bytes);

// One character as a walk through UTF-8 text meets it.
struct Utf8Character {
  // The scalar value; none for an ill-formed sequence, which stands for one U+FFFD.
  std::optional<char32_t> scalar;
  // Its bytes within the text: the whole sequence, or the maximal ill-formed subpart (at least
  // one byte).
  std::string_view bytes;
};

// The characters of UTF-8 text in order, for texts of any size and any bytes:
//
//   for (const platform::Utf8Character& c : platform::Utf8Characters(text)) ...
class Utf8Characters {
 public:
  class Iterator {
   public:
    using value_type = Utf8Character;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    const Utf8Character& operator*() const { return current_; }
    const Utf8Character* operator->() const { return &current_; }
    Iterator& operator++();
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& at, std::default_sentinel_t) { return at.current_.bytes.empty(); }

   private:
    friend class Utf8Characters;
    explicit Iterator(std::string_view text) : rest_(text) { ++*this; }

    // The text after the current character.
    std::string_view rest_;
    Utf8Character current_;
  };

  explicit Utf8Characters(std::string_view text) : text_(text) {}
  [[nodiscard]] Iterator begin() const { return Iterator(text_); }
  [[nodiscard]] std::default_sentinel_t end() const { return {}; }

 private:
  std::string_view text_;
};

// Whether the code point has the Unicode White_Space property.
[[nodiscard]] bool is_white_space(char32_t c);

// The text without Unicode white space at its start; trimming stops at the first ill-formed
// byte.
[[nodiscard]] std::string_view trim_start(std::string_view utf8);

// The text without Unicode white space at either end; trimming stops at ill-formed bytes.
[[nodiscard]] std::string_view trim_white_space(std::string_view utf8);

// Whether the text holds nothing but Unicode white space (or nothing). Text that is not UTF-8 is
// never blank.
[[nodiscard]] bool is_blank(std::string_view utf8);

}  // namespace platform
