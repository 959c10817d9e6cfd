#include "weburl/url.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "weburl/host.h"
#include "weburl/percent_encode.h"
#include "weburl/unicode.h"
#include "weburl/url_parsers.h"

namespace weburl {
namespace {

constexpr int kEof = -1;

struct SpecialScheme {
  std::string_view name;
  std::optional<std::uint16_t> port;
};

constexpr std::array<SpecialScheme, 6> kSpecialSchemes{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

bool is_ascii_alpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(int c) {
  return c >= '0' && c <= '9';
}
bool is_ascii_alphanumeric(int c) {
  return is_ascii_alpha(c) || is_ascii_digit(c);
}
char ascii_lower(int c) {
  return static_cast<char>((c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c);
}
bool is_tab_or_newline(char c) {
  return c == '\t' || c == '\n' || c == '\r';
}
bool is_c0_control_or_space(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

bool equals_ignoring_case(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(static_cast<unsigned char>(a[i])) != lower[i]) return false;
  }
  return true;
}

// A Windows drive letter: an ASCII alpha followed by ":" or "|".
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}

// A normalized Windows drive letter: an ASCII alpha followed by ":".
bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// A string starts with a Windows drive letter when its first two code points are one and it
// ends there or continues with "/", "\", "?" or "#".
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// A single-dot segment: "." or an ASCII case-insensitive "%2e".
bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ignoring_case(s, "%2e");
}

// A double-dot segment: "..", ".%2e", "%2e." or "%2e%2e", ignoring case.
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// A set of ASCII delimiters, for scanning runs of code points that a state treats alike.
class Delimiters {
 public:
  constexpr explicit Delimiters(std::string_view chars) {
    for (char c : chars) members_[static_cast<unsigned char>(c)] = true;
  }
  // The position of the first delimiter at or after from, or the input's size.
  std::size_t find_in(std::string_view input, std::size_t from) const {
    for (std::size_t i = from; i < input.size(); ++i) {
      if (members_[static_cast<unsigned char>(input[i])]) return i;
    }
    return input.size();
  }

 private:
  std::array<bool, 256> members_{};
};

// The position of the first of the given bytes at or after from, or the input's size; sixteen
// bytes at a time where the machine allows.
template <char... chars>
std::size_t find_first(std::string_view input, std::size_t from) {
  std::size_t i = from;
#if defined(__SSE2__)
  const auto hits = [](__m128i bytes) {
    __m128i found = _mm_setzero_si128();
    ((found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(chars)))), ...);
    return _mm_movemask_epi8(found);
  };
  for (; i + 16 <= input.size(); i += 16) {
    const int mask = hits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(input.data() + i)));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
  if (i == input.size()) return i;
  // The last few bytes, copied out so as not to read past the input; none of chars is NUL.
  alignas(16) char padded[16] = {};
  std::memcpy(padded, input.data() + i, input.size() - i);
  const int mask = hits(_mm_load_si128(reinterpret_cast<const __m128i*>(padded)));
  return mask != 0 ? i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask))) : input.size();
#else
  for (; i < input.size(); ++i) {
    if (((input[i] == chars) || ...)) return i;
  }
  return i;
#endif
}

constexpr Delimiters kSpecialAuthorityEnd("@/?#\\");
constexpr Delimiters kAuthorityEnd("@/?#");
constexpr Delimiters kSpecialHostEnd(":/?#[]\\");
constexpr Delimiters kHostEnd(":/?#[]");
constexpr Delimiters kSpecialSegmentEnd("/\\?#");
constexpr Delimiters kSpecialSegmentEndWithOverride("/\\");
constexpr Delimiters kSegmentEnd("/?#");
constexpr Delimiters kSegmentEndWithOverride("/");
constexpr Delimiters kTabOrNewline("\t\n\r");

// The input with leading and trailing C0 control or space removed (only without a state
// override), tab and newline removed, and ill-formed UTF-8 replaced by U+FFFD. Points into
// the original input when nothing had to change.
class PreparedInput {
 public:
  PreparedInput(std::string_view input, bool trim) {
    if (trim) {
      while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
      while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
    }
    if (kTabOrNewline.find_in(input, 0) != input.size()) {
      storage_.reserve(input.size());
      for (char c : input) {
        if (!is_tab_or_newline(c)) storage_ += c;
      }
      input = storage_;
    }
    if (!is_valid_utf8(input)) {
      storage_ = to_valid_utf8(input);
      input = storage_;
    }
    view_ = input;
  }
  PreparedInput(const PreparedInput&) = delete;
  PreparedInput& operator=(const PreparedInput&) = delete;

  std::string_view view() const { return view_; }

 private:
  std::string storage_;
  std::string_view view_;
};

}  // namespace

// The basic URL parser's state machine over one prepared input.
class Parser {
 public:
  Parser(std::string_view input, Url& url, const Url* base, std::optional<ParseState> state_override)
      : input_(input),
        size_(static_cast<std::ptrdiff_t>(input.size())),
        url_(url),
        base_(base),
        state_override_(state_override),
        state_(state_override.value_or(ParseState::scheme_start)) {}

  // Runs the state machine: false when it returns failure.
  bool run();

 private:
  enum class Step { go_on, done, failure };

  int at(std::ptrdiff_t i) const {
    return i >= 0 && i < size_ ? static_cast<unsigned char>(input_[i]) : kEof;
  }
  // What follows the current code point.
  std::string_view remaining() const {
    return pointer_ + 1 < size_ ? input_.substr(static_cast<std::size_t>(pointer_ + 1)) : std::string_view();
  }
  bool remaining_starts_with(char c) const { return at(pointer_ + 1) == c; }
  // The position of the first delimiter at or after from, or the input's size.
  std::size_t find(const Delimiters& delimiters, std::ptrdiff_t from) const {
    return delimiters.find_in(input_, static_cast<std::size_t>(from));
  }

  void set_scheme(std::string_view scheme) { url_.set_scheme_record(scheme); }
  bool special() const { return url_.special_; }

  // Appends a segment to a list path.
  void append_segment(std::string_view segment) {
    url_.path_ += '/';
    url_.path_ += segment;
  }
  // The first segment of a non-empty list path.
  static std::string_view first_segment(std::string_view path) {
    const std::size_t end = path.find('/', 1);
    return path.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
  }
  // Shorten a URL's path.
  void shorten_path() {
    // 2. If url's scheme is "file", path's size is 1, and path[0] is a normalized Windows drive
    // letter, then return.
    std::string& path = url_.path_;
    if (url_.scheme_ == "file" && !path.empty() && path.find('/', 1) == std::string::npos &&
        is_normalized_windows_drive_letter(first_segment(path))) {
      return;
    }
    // 3. Remove path's last item, if any.
    if (!path.empty()) path.erase(path.rfind('/'));
  }

  Step scheme_start(int c);
  Step scheme(int c);
  Step no_scheme(int c);
  Step special_relative_or_authority(int c);
  Step path_or_authority(int c);
  Step relative(int c);
  Step relative_slash(int c);
  Step special_authority_slashes(int c);
  Step special_authority_ignore_slashes(int c);
  Step authority(int c);
  Step host(int c);
  Step port(int c);
  Step file(int c);
  Step file_slash(int c);
  Step file_host(int c);
  Step path_start(int c);
  Step path(int c);
  Step opaque_path(int c);
  Step query(int c);
  Step fragment(int c);

  std::string_view input_;
  std::ptrdiff_t size_;
  Url& url_;
  const Url* base_;
  std::optional<ParseState> state_override_;
  ParseState state_;
  std::ptrdiff_t pointer_ = 0;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

bool Parser::run() {
  // Keep running the state machine; when after a run pointer points to the EOF code point,
  // stop; otherwise increase pointer by 1 and go on.
  for (;;) {
    const int c = at(pointer_);
    Step step = Step::go_on;
    switch (state_) {
      case ParseState::scheme_start:
        step = scheme_start(c);
        break;
      case ParseState::scheme:
        step = scheme(c);
        break;
      case ParseState::no_scheme:
        step = no_scheme(c);
        break;
      case ParseState::special_relative_or_authority:
        step = special_relative_or_authority(c);
        break;
      case ParseState::path_or_authority:
        step = path_or_authority(c);
        break;
      case ParseState::relative:
        step = relative(c);
        break;
      case ParseState::relative_slash:
        step = relative_slash(c);
        break;
      case ParseState::special_authority_slashes:
        step = special_authority_slashes(c);
        break;
      case ParseState::special_authority_ignore_slashes:
        step = special_authority_ignore_slashes(c);
        break;
      case ParseState::authority:
        step = authority(c);
        break;
      case ParseState::host:
      case ParseState::hostname:
        step = host(c);
        break;
      case ParseState::port:
        step = port(c);
        break;
      case ParseState::file:
        step = file(c);
        break;
      case ParseState::file_slash:
        step = file_slash(c);
        break;
      case ParseState::file_host:
        step = file_host(c);
        break;
      case ParseState::path_start:
        step = path_start(c);
        break;
      case ParseState::path:
        step = path(c);
        break;
      case ParseState::opaque_path:
        step = opaque_path(c);
        break;
      case ParseState::query:
        step = query(c);
        break;
      case ParseState::fragment:
        step = fragment(c);
        break;
    }
    if (step == Step::failure) return false;
    if (step == Step::done) return true;
    if (pointer_ >= size_) return true;
    ++pointer_;
  }
}

// scheme start state
Parser::Step Parser::scheme_start(int c) {
  // 1. If c is an ASCII alpha, append c, lowercased, to buffer, and set state to scheme state.
  if (is_ascii_alpha(c)) {
    buffer_ += ascii_lower(c);
    state_ = ParseState::scheme;
    return Step::go_on;
  }
  // 2. Otherwise, if state override is not given, set state to no scheme state and decrease
  // pointer by 1.
  if (!state_override_) {
    state_ = ParseState::no_scheme;
    --pointer_;
    return Step::go_on;
  }
  // 3. Otherwise, return failure.
  return Step::failure;
}

// scheme state
Parser::Step Parser::scheme(int c) {
  // 1. If c is an ASCII alphanumeric, "+", "-", or ".", append c, lowercased, to buffer.
  if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
    buffer_ += ascii_lower(c);
    return Step::go_on;
  }
  // 2. Otherwise, if c is ":":
  if (c == ':') {
    // 2.1. If state override is given:
    if (state_override_) {
      const bool buffer_special = is_special_scheme(buffer_);
      // 2.1.1-2. A special scheme cannot change to a non-special one and back: return.
      if (special() != buffer_special) return Step::done;
      // 2.1.3. If url includes credentials or has a non-null port, and buffer is "file",
      // then return.
      if ((url_.includes_credentials() || url_.port_) && buffer_ == "file") return Step::done;
      // 2.1.4. If url's scheme is "file" and its host is an empty host, then return.
      if (url_.scheme_ == "file" && url_.host_ && url_.host_->empty()) return Step::done;
    }
    // 2.2. Set url's scheme to buffer.
    set_scheme(buffer_);
    // 2.3. If state override is given: set url's port to null when it is the scheme's default
    // port, then return.
    if (state_override_) {
      if (url_.port_ && url_.port_ == default_port(url_.scheme_)) url_.port_.reset();
      return Step::done;
    }
    // 2.4. Set buffer to the empty string.
    buffer_.clear();
    if (url_.scheme_ == "file") {
      // 2.5. If url's scheme is "file", set state to file state.
      state_ = ParseState::file;
    } else if (special() && base_ != nullptr && base_->scheme_ == url_.scheme_) {
      // 2.6. Otherwise, if url is special, base is non-null, and base's scheme is url's
      // scheme: set state to special relative or authority state.
      state_ = ParseState::special_relative_or_authority;
    } else if (special()) {
      // 2.7. Otherwise, if url is special, set state to special authority slashes state.
      state_ = ParseState::special_authority_slashes;
    } else if (remaining_starts_with('/')) {
      // 2.8. Otherwise, if remaining starts with "/", set state to path or authority state
      // and increase pointer by 1.
      state_ = ParseState::path_or_authority;
      ++pointer_;
    } else {
      // 2.9. Otherwise, set url's path to the empty string and set state to opaque path state.
      url_.set_opaque_path_record("");
      state_ = ParseState::opaque_path;
    }
    return Step::go_on;
  }
  // 3. Otherwise, if state override is not given, set buffer to the empty string, state to no
  // scheme state, and start over (from the first code point in input).
  if (!state_override_) {
    buffer_.clear();
    state_ = ParseState::no_scheme;
    pointer_ = -1;
    return Step::go_on;
  }
  // 4. Otherwise, return failure.
  return Step::failure;
}

// no scheme state
Parser::Step Parser::no_scheme(int c) {
  // 1. If base is null, or base has an opaque path and c is not "#", return failure.
  if (base_ == nullptr || (base_->opaque_path_ && c != '#')) return Step::failure;
  // 2. Otherwise, if base has an opaque path and c is "#", set url's scheme to base's scheme,
  // url's path to base's path, url's query to base's query, url's fragment to the empty
  // string, and set state to fragment state.
  if (base_->opaque_path_ && c == '#') {
    set_scheme(base_->scheme_);
    url_.path_ = base_->path_;
    url_.opaque_path_ = true;
    url_.query_ = base_->query_;
    url_.fragment_ = std::string();
    state_ = ParseState::fragment;
    return Step::go_on;
  }
  // 3. Otherwise, if base's scheme is not "file", set state to relative state and decrease
  // pointer by 1.
  // 4. Otherwise, set state to file state and decrease pointer by 1.
  state_ = base_->scheme_ != "file" ? ParseState::relative : ParseState::file;
  --pointer_;
  return Step::go_on;
}

// special relative or authority state
Parser::Step Parser::special_relative_or_authority(int c) {
  // 1. If c is "/" and remaining starts with "/", set state to special authority ignore
  // slashes state and increase pointer by 1.
  if (c == '/' && remaining_starts_with('/')) {
    state_ = ParseState::special_authority_ignore_slashes;
    ++pointer_;
    return Step::go_on;
  }
  // 2. Otherwise, set state to relative state and decrease pointer by 1.
  state_ = ParseState::relative;
  --pointer_;
  return Step::go_on;
}

// path or authority state
Parser::Step Parser::path_or_authority(int c) {
  // 1. If c is "/", set state to authority state.
  // 2. Otherwise, set state to path state, and decrease pointer by 1.
  if (c == '/') {
    state_ = ParseState::authority;
  } else {
    state_ = ParseState::path;
    --pointer_;
  }
  return Step::go_on;
}

// relative state
Parser::Step Parser::relative(int c) {
  // 1. Assert: base's scheme is not "file". Set url's scheme to base's scheme.
  set_scheme(base_->scheme_);
  // 2. If c is "/", set state to relative slash state.
  // 3. Otherwise, if url is special and c is "\", set state to relative slash state.
  if (c == '/' || (special() && c == '\\')) {
    state_ = ParseState::relative_slash;
    return Step::go_on;
  }
  // 4.1. Set url's username, password, host, port, path and query to base's.
  url_.username_ = base_->username_;
  url_.password_ = base_->password_;
  url_.host_ = base_->host_;
  url_.port_ = base_->port_;
  url_.path_ = base_->path_;
  url_.opaque_path_ = base_->opaque_path_;
  url_.query_ = base_->query_;
  if (c == '?') {
    // 4.2. If c is "?", set url's query to the empty string, and state to query state.
    url_.query_ = std::string();
    state_ = ParseState::query;
  } else if (c == '#') {
    // 4.3. Otherwise, if c is "#", set url's fragment to the empty string and state to
    // fragment state.
    url_.fragment_ = std::string();
    state_ = ParseState::fragment;
  } else if (c != kEof) {
    // 4.4. Otherwise, if c is not the EOF code point: set url's query to null, shorten url's
    // path, set state to path state and decrease pointer by 1.
    url_.query_.reset();
    shorten_path();
    state_ = ParseState::path;
    --pointer_;
  }
  return Step::go_on;
}

// relative slash state
Parser::Step Parser::relative_slash(int c) {
  if (special() && (c == '/' || c == '\\')) {
    // 1. If url is special and c is "/" or "\", set state to special authority ignore slashes
    // state.
    state_ = ParseState::special_authority_ignore_slashes;
  } else if (c == '/') {
    // 2. Otherwise, if c is "/", set state to authority state.
    state_ = ParseState::authority;
  } else {
    // 3. Otherwise, set url's username, password, host and port to base's, state to path
    // state, and then, decrease pointer by 1.
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
    state_ = ParseState::path;
    --pointer_;
  }
  return Step::go_on;
}

// special authority slashes state
Parser::Step Parser::special_authority_slashes(int c) {
  // 1. If c is "/" and remaining starts with "/", set state to special authority ignore
  // slashes state and increase pointer by 1.
  // 2. Otherwise, set state to special authority ignore slashes state and decrease pointer
  // by 1.
  state_ = ParseState::special_authority_ignore_slashes;
  if (c == '/' && remaining_starts_with('/')) {
    ++pointer_;
  } else {
    --pointer_;
  }
  return Step::go_on;
}

// special authority ignore slashes state
Parser::Step Parser::special_authority_ignore_slashes(int c) {
  // 1. If c is neither "/" nor "\", set state to authority state and decrease pointer by 1.
  // 2. Otherwise, validation error (the slash is skipped).
  if (c != '/' && c != '\\') {
    state_ = ParseState::authority;
    --pointer_;
  }
  return Step::go_on;
}

// authority state
Parser::Step Parser::authority(int c) {
  // 1. If c is "@":
  if (c == '@') {
    // 1.1-1.2. If atSignSeen is true, prepend "%40" to buffer. Set atSignSeen to true.
    if (at_sign_seen_) buffer_.insert(0, "%40");
    at_sign_seen_ = true;
    // 1.3. For each codePoint in buffer: the first ":" (when passwordTokenSeen is false) sets
    // passwordTokenSeen; every other code point is UTF-8 percent-encoded with the userinfo
    // percent-encode set and appended to url's password if passwordTokenSeen, else its
    // username.
    for (char code_unit : buffer_) {
      if (code_unit == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      std::string& target = password_token_seen_ ? url_.password_ : url_.username_;
      utf8_percent_encode_append(std::string_view(&code_unit, 1), PercentEncodeSet::userinfo, target);
    }
    // 1.4. Set buffer to the empty string.
    buffer_.clear();
    return Step::go_on;
  }
  // 2. Otherwise, if c is the EOF code point, "/", "?", or "#", or url is special and c is
  // "\":
  if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
    // 2.1. If atSignSeen is true and buffer is the empty string, host-missing validation
    // error, return failure.
    if (at_sign_seen_ && buffer_.empty()) return Step::failure;
    // 2.2. Decrease pointer by buffer's code point length + 1, set buffer to the empty string,
    // and set state to host state.
    pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
    buffer_.clear();
    state_ = ParseState::host;
    return Step::go_on;
  }
  // 3. Otherwise, append c to buffer. (With the code points up to the next one that the steps
  // above look at, which is the same.)
  const std::size_t end = find(special() ? kSpecialAuthorityEnd : kAuthorityEnd, pointer_);
  buffer_.append(input_.substr(static_cast<std::size_t>(pointer_), end - static_cast<std::size_t>(pointer_)));
  pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
  return Step::go_on;
}

// host state and hostname state
Parser::Step Parser::host(int c) {
  // 1. If state override is given and url's scheme is "file", then decrease pointer by 1 and
  // set state to file host state.
  if (state_override_ && url_.scheme_ == "file") {
    --pointer_;
    state_ = ParseState::file_host;
    return Step::go_on;
  }
  // 2. Otherwise, if c is ":" and insideBrackets is false:
  if (c == ':' && !inside_brackets_) {
    // 2.1. If buffer is the empty string, host-missing validation error, return failure.
    if (buffer_.empty()) return Step::failure;
    // 2.2. If state override is given and state override is hostname state, then return
    // failure.
    if (state_override_ == ParseState::hostname) return Step::failure;
    // 2.3-2.4. Let host be the result of host parsing buffer with url is not special; if host
    // is failure, then return failure.
    auto parsed = parse_host(buffer_, !special());
    if (!parsed) return Step::failure;
    // 2.5. Set url's host to host, buffer to the empty string, and state to port state.
    url_.host_ = std::move(parsed);
    buffer_.clear();
    state_ = ParseState::port;
    return Step::go_on;
  }
  // 3. Otherwise, if c is the EOF code point, "/", "?", or "#", or url is special and c is
  // "\", then decrease pointer by 1, and then:
  if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
    --pointer_;
    // 3.1. If url is special and buffer is the empty string, host-missing validation error,
    // return failure.
    if (special() && buffer_.empty()) return Step::failure;
    // 3.2. Otherwise, if state override is given, buffer is the empty string, and either url
    // includes credentials or url's port is non-null, return failure.
    if (state_override_ && buffer_.empty() && (url_.includes_credentials() || url_.port_)) {
      return Step::failure;
    }
    // 3.3. Let host be the result of host parsing buffer with url is not special; if host is
    // failure, then return failure.
    auto parsed = parse_host(buffer_, !special());
    if (!parsed) return Step::failure;
    // 3.4. Set url's host to host, buffer to the empty string, and state to path start state.
    url_.host_ = std::move(parsed);
    buffer_.clear();
    state_ = ParseState::path_start;
    // 3.5. If state override is given, then return.
    if (state_override_) return Step::done;
    return Step::go_on;
  }
  // 4. Otherwise: "[" sets insideBrackets, "]" clears it; append c to buffer. (With the code
  // points up to the next one that the steps above look at.)
  if (c == '[') inside_brackets_ = true;
  if (c == ']') inside_brackets_ = false;
  buffer_ += static_cast<char>(c);
  const std::size_t end = find(special() ? kSpecialHostEnd : kHostEnd, pointer_ + 1);
  buffer_.append(
      input_.substr(static_cast<std::size_t>(pointer_ + 1), end - static_cast<std::size_t>(pointer_ + 1)));
  pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
  return Step::go_on;
}

// port state
Parser::Step Parser::port(int c) {
  // 1. If c is an ASCII digit, append c to buffer.
  if (is_ascii_digit(c)) {
    buffer_ += static_cast<char>(c);
    return Step::go_on;
  }
  // 2. Otherwise, if c is the EOF code point, "/", "?", or "#", url is special and c is "\",
  // or state override is given:
  if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\') || state_override_) {
    // 2.1. If buffer is not the empty string:
    if (!buffer_.empty()) {
      // 2.1.1-2. Let port be the mathematical integer value that is represented by buffer in
      // radix-10; if port is greater than 2^16 - 1, return failure.
      std::uint32_t value = 0;
      for (char digit : buffer_) {
        value = value * 10 + static_cast<std::uint32_t>(digit - '0');
        if (value > 65535) return Step::failure;
      }
      // 2.1.3. Set url's port to null, if port is url's scheme's default port; otherwise to
      // port.
      const auto port = static_cast<std::uint16_t>(value);
      if (default_port(url_.scheme_) == port) {
        url_.port_.reset();
      } else {
        url_.port_ = port;
      }
      // 2.1.4. Set buffer to the empty string.
      buffer_.clear();
      // 2.1.5. If state override is given, then return.
      if (state_override_) return Step::done;
    }
    // 2.2. If state override is given, then return failure.
    if (state_override_) return Step::failure;
    // 2.3. Set state to path start state and decrease pointer by 1.
    state_ = ParseState::path_start;
    --pointer_;
    return Step::go_on;
  }
  // 3. Otherwise, port-invalid validation error, return failure.
  return Step::failure;
}

// file state
Parser::Step Parser::file(int c) {
  // 1-2. Set url's scheme to "file" and url's host to the empty string.
  set_scheme("file");
  url_.host_ = std::string();
  // 3. If c is "/" or "\", set state to file slash state.
  if (c == '/' || c == '\\') {
    state_ = ParseState::file_slash;
    return Step::go_on;
  }
  // 4. Otherwise, if base is non-null and base's scheme is "file":
  if (base_ != nullptr && base_->scheme_ == "file") {
    // 4.1. Set url's host to base's host, url's path to a clone of base's path, and url's query
    // to base's query.
    url_.host_ = base_->host_;
    url_.path_ = base_->path_;
    url_.opaque_path_ = base_->opaque_path_;
    url_.query_ = base_->query_;
    if (c == '?') {
      // 4.2. If c is "?", set url's query to the empty string and state to query state.
      url_.query_ = std::string();
      state_ = ParseState::query;
    } else if (c == '#') {
      // 4.3. Otherwise, if c is "#", set url's fragment to the empty string and state to
      // fragment state.
      url_.fragment_ = std::string();
      state_ = ParseState::fragment;
    } else if (c != kEof) {
      // 4.4. Otherwise, if c is not the EOF code point: set url's query to null; if the code
      // point substring from pointer to the end of input does not start with a Windows drive
      // letter, shorten url's path, otherwise set url's path to an empty list. Set state to
      // path state and decrease pointer by 1.
      url_.query_.reset();
      if (!starts_with_windows_drive_letter(input_.substr(static_cast<std::size_t>(pointer_)))) {
        shorten_path();
      } else {
        url_.path_.clear();
      }
      state_ = ParseState::path;
      --pointer_;
    }
    return Step::go_on;
  }
  // 5. Otherwise, set state to path state, and decrease pointer by 1.
  state_ = ParseState::path;
  --pointer_;
  return Step::go_on;
}

// file slash state
Parser::Step Parser::file_slash(int c) {
  // 1. If c is "/" or "\", set state to file host state.
  if (c == '/' || c == '\\') {
    state_ = ParseState::file_host;
    return Step::go_on;
  }
  // 2.1. If base is non-null and base's scheme is "file": set url's host to base's host; if the
  // code point substring from pointer to the end of input does not start with a Windows drive
  // letter and base's path[0] is a normalized Windows drive letter, append base's path[0] to
  // url's path.
  if (base_ != nullptr && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
    if (!starts_with_windows_drive_letter(input_.substr(static_cast<std::size_t>(pointer_))) &&
        !base_->opaque_path_ && !base_->path_.empty() &&
        is_normalized_windows_drive_letter(first_segment(base_->path_))) {
      append_segment(first_segment(base_->path_));
    }
  }
  // 2.2. Set state to path state, and decrease pointer by 1.
  state_ = ParseState::path;
  --pointer_;
  return Step::go_on;
}

// file host state
Parser::Step Parser::file_host(int c) {
  // 1. If c is the EOF code point, "/", "\", "?", or "#", then decrease pointer by 1 and then:
  if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
    --pointer_;
    if (!state_override_ && is_windows_drive_letter(buffer_)) {
      // 1.1. If state override is not given and buffer is a Windows drive letter, file-invalid-
      // Windows-drive-letter-host validation error, set state to path state. (buffer is kept
      // and becomes the first path segment.)
      state_ = ParseState::path;
    } else if (buffer_.empty()) {
      // 1.2. Otherwise, if buffer is the empty string: set url's host to the empty string; if
      // state override is given, then return; set state to path start state.
      url_.host_ = std::string();
      if (state_override_) return Step::done;
      state_ = ParseState::path_start;
    } else {
      // 1.3. Otherwise: let host be the result of host parsing buffer with url is not special;
      // if host is failure, then return failure; if host is "localhost", set host to the empty
      // string; set url's host to host; if state override is given, then return; set buffer
      // to the empty string and state to path start state.
      auto parsed = parse_host(buffer_, !special());
      if (!parsed) return Step::failure;
      if (*parsed == "localhost") parsed->clear();
      url_.host_ = std::move(parsed);
      if (state_override_) return Step::done;
      buffer_.clear();
      state_ = ParseState::path_start;
    }
    return Step::go_on;
  }
  // 2. Otherwise, append c to buffer.
  buffer_ += static_cast<char>(c);
  return Step::go_on;
}

// path start state
Parser::Step Parser::path_start(int c) {
  if (special()) {
    // 1. If url is special: set state to path state; if c is neither "/" nor "\", decrease
    // pointer by 1.
    state_ = ParseState::path;
    if (c != '/' && c != '\\') --pointer_;
  } else if (!state_override_ && c == '?') {
    // 2. Otherwise, if state override is not given and c is "?", set url's query to the empty
    // string and state to query state.
    url_.query_ = std::string();
    state_ = ParseState::query;
  } else if (!state_override_ && c == '#') {
    // 3. Otherwise, if state override is not given and c is "#", set url's fragment to the
    // empty string and state to fragment state.
    url_.fragment_ = std::string();
    state_ = ParseState::fragment;
  } else if (c != kEof) {
    // 4. Otherwise, if c is not the EOF code point: set state to path state; if c is not "/",
    // decrease pointer by 1.
    state_ = ParseState::path;
    if (c != '/') --pointer_;
  } else if (state_override_ && !url_.host_) {
    // 5. Otherwise, if state override is given and url's host is null, append the empty string
    // to url's path.
    append_segment("");
  }
  return Step::go_on;
}

// path state
Parser::Step Parser::path(int c) {
  const bool slash = c == '/' || (special() && c == '\\');
  // 1. If one of: c is the EOF code point or "/"; url is special and c is "\"; state override
  // is not given and c is "?" or "#":
  if (c == kEof || slash || (!state_override_ && (c == '?' || c == '#'))) {
    if (is_double_dot_segment(buffer_)) {
      // 1.2. If buffer is a double-dot segment: shorten url's path; if neither c is "/", nor
      // url is special and c is "\", append the empty string to url's path.
      shorten_path();
      if (!slash) append_segment("");
    } else if (is_single_dot_segment(buffer_)) {
      // 1.3. Otherwise, if buffer is a single-dot segment and if neither c is "/", nor url is
      // special and c is "\", append the empty string to url's path.
      if (!slash) append_segment("");
    } else {
      // 1.4. Otherwise, if buffer is not a single-dot segment: if url's scheme is "file",
      // url's path is empty, and buffer is a Windows drive letter, replace the second code
      // point in buffer with ":"; append buffer to url's path.
      if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
      append_segment(buffer_);
    }
    // 1.5. Set buffer to the empty string.
    buffer_.clear();
    if (c == '?') {
      // 1.6. If c is "?", set url's query to the empty string and state to query state.
      url_.query_ = std::string();
      state_ = ParseState::query;
    } else if (c == '#') {
      // 1.7. If c is "#", set url's fragment to the empty string and state to fragment state.
      url_.fragment_ = std::string();
      state_ = ParseState::fragment;
    }
    return Step::go_on;
  }
  // 2. Otherwise: UTF-8 percent-encode c using the path percent-encode set and append the
  // result to buffer. (The code points up to the end of the segment at once.)
  const Delimiters& delimiters = special()
                                     ? (state_override_ ? kSpecialSegmentEndWithOverride : kSpecialSegmentEnd)
                                     : (state_override_ ? kSegmentEndWithOverride : kSegmentEnd);
  const std::size_t end = find(delimiters, pointer_);
  utf8_percent_encode_append(
      input_.substr(static_cast<std::size_t>(pointer_), end - static_cast<std::size_t>(pointer_)),
      PercentEncodeSet::path, buffer_);
  pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
  return Step::go_on;
}

// opaque path state
Parser::Step Parser::opaque_path(int c) {
  if (c == '?') {
    // 1. If c is "?", set url's query to the empty string and state to query state.
    url_.query_ = std::string();
    state_ = ParseState::query;
  } else if (c == '#') {
    // 2. Otherwise, if c is "#", set url's fragment to the empty string and state to fragment
    // state.
    url_.fragment_ = std::string();
    state_ = ParseState::fragment;
  } else if (c == ' ') {
    // 3. Otherwise, if c is U+0020 SPACE: if remaining starts with "?" or "#", append "%20" to
    // url's path; otherwise append U+0020 SPACE. (An opaque path never ends in a bare space,
    // so that it survives serializing and parsing again.)
    const int next = at(pointer_ + 1);
    url_.path_ += (next == '?' || next == '#') ? "%20" : " ";
  } else if (c != kEof) {
    // 4. Otherwise, if c is not the EOF code point: UTF-8 percent-encode c using the C0 control
    // percent-encode set and append the result to url's path.
    const char code_unit = static_cast<char>(c);
    utf8_percent_encode_append(std::string_view(&code_unit, 1), PercentEncodeSet::c0_control, url_.path_);
  }
  return Step::go_on;
}

// query state
Parser::Step Parser::query(int c) {
  // 2. If state override is not given and c is "#", or c is the EOF code point: percent-encode
  // buffer with the special-query percent-encode set if url is special, else the query
  // percent-encode set, append it to url's query, set buffer to the empty string, and if c is
  // "#", set url's fragment to the empty string and state to fragment state.
  // 3. Otherwise, if c is not the EOF code point, append c to buffer.
  // Everything up to that "#" or the end is taken at once, which is the same as buffering it.
  if (c != kEof && !(c == '#' && !state_override_)) {
    std::size_t end = input_.size();
    if (!state_override_) end = std::min(end, input_.find('#', static_cast<std::size_t>(pointer_)));
    const std::string_view run =
        input_.substr(static_cast<std::size_t>(pointer_), end - static_cast<std::size_t>(pointer_));
    const auto set = special() ? PercentEncodeSet::special_query : PercentEncodeSet::query;
    if (!url_.query_) url_.query_ = std::string();
    url_.query_->reserve(url_.query_->size() + run.size());
    utf8_percent_encode_append(run, set, *url_.query_);
    pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
    return Step::go_on;
  }
  if (c == '#') {
    url_.fragment_ = std::string();
    state_ = ParseState::fragment;
  }
  return Step::go_on;
}

// fragment state
Parser::Step Parser::fragment(int c) {
  // 1. If c is not the EOF code point: UTF-8 percent-encode c using the fragment percent-encode
  // set and append the result to url's fragment. (The rest of input at once.)
  if (c != kEof) {
    if (!url_.fragment_) url_.fragment_ = std::string();
    utf8_percent_encode_append(input_.substr(static_cast<std::size_t>(pointer_)), PercentEncodeSet::fragment,
                               *url_.fragment_);
    pointer_ = size_ - 1;
  }
  return Step::go_on;
}

// A shortcut for the addresses met most: an absolute URL with a special scheme other than "file"
// and an authority after exactly two slashes, or a reference relative to such a base. It gives
// the same record as the state machine, or declines (none) wherever the input has anything the
// shortcut does not handle: white space or controls, backslashes, credentials, percent-encoded
// dots in the path, or anything that fails. Those go the long way.
class SimpleUrlParser {
 public:
  // Parses into a new URL record: false when it leaves the input to the state machine.
  static bool parse(std::string_view input, const Url* base, Url& url);

 private:
  // Whether the input has no byte the shortcut leaves to the state machine: none at or below
  // U+0020 (so nothing to trim or to remove), no backslash, and well-formed UTF-8.
  static bool plain(std::string_view input);
  // Parses the authority in [from, end) into the URL's host and port.
  static bool parse_authority(std::string_view authority, Url& url);
  // Parses the path, query and fragment from the start of rest (which begins at the path).
  static void parse_path_query_fragment(std::string_view rest, Url& url);
  // Appends the segments of a path (without its leading "/") to the URL's list path.
  static bool append_segments(std::string_view segments, Url& url);
};

bool SimpleUrlParser::plain(std::string_view input) {
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i backslash = _mm_set1_epi8('\\');
  // Bytes at or below U+0020 (unsigned) and backslashes fail at once; high bits are gathered
  // for the UTF-8 check at the end.
  __m128i high = _mm_setzero_si128();
  const auto bad = [&](__m128i bytes) {
    high = _mm_or_si128(high, bytes);
    return _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(bytes, space), bytes), _mm_cmpeq_epi8(bytes, backslash));
  };
  std::size_t i = 0;
  for (; i + 32 <= input.size(); i += 32) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input.data() + i));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input.data() + i + 16));
    if (_mm_movemask_epi8(_mm_or_si128(bad(first), bad(second))) != 0) return false;
  }
  for (; i < input.size(); i += 16) {
    // The last bytes, copied out so as not to read past the input, the padding made harmless.
    alignas(16) char padded[16];
    std::memset(padded, 'a', sizeof padded);
    std::memcpy(padded, input.data() + i, std::min<std::size_t>(16, input.size() - i));
    if (_mm_movemask_epi8(bad(_mm_load_si128(reinterpret_cast<const __m128i*>(padded)))) != 0) return false;
  }
  return _mm_movemask_epi8(high) == 0 || is_valid_utf8(input);
#else
  bool ascii = true;
  for (char byte : input) {
    const auto c = static_cast<unsigned char>(byte);
    if (c <= 0x20 || c == '\\') return false;
    ascii = ascii && c < 0x80;
  }
  return ascii || is_valid_utf8(input);
#endif
}

bool SimpleUrlParser::parse_authority(std::string_view authority, Url& url) {
  // Credentials take the long way.
  if (authority.empty()) return false;
  const std::size_t at_or_colon = find_first<'@', ':'>(authority, 0);
  if (at_or_colon != authority.size() &&
      (authority[at_or_colon] == '@' || find_first<'@'>(authority, at_or_colon + 1) != authority.size())) {
    return false;
  }
  std::string_view host = authority;
  std::string_view port;
  if (authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return false;
      port = after.substr(1);
    }
  } else if (at_or_colon != authority.size()) {
    host = authority.substr(0, at_or_colon);
    port = authority.substr(at_or_colon + 1);
  }
  if (host.empty()) return false;
  if (host.front() != '[' && find_first<'[', ']'>(host, 0) != host.size()) return false;
  auto parsed = parse_host(host, /*is_opaque=*/false);
  if (!parsed) return false;
  url.host_ = std::move(parsed);
  if (!port.empty()) {
    std::uint32_t value = 0;
    for (char digit : port) {
      if (!is_ascii_digit(static_cast<unsigned char>(digit))) return false;
      value = value * 10 + static_cast<std::uint32_t>(digit - '0');
      if (value > 65535) return false;
    }
    if (default_port(url.scheme_) != value) url.port_ = static_cast<std::uint16_t>(value);
  }
  return true;
}

bool SimpleUrlParser::append_segments(std::string_view segments, Url& url) {
  // Most paths have no dot segments and nothing percent-encoded: the segments go in as a whole.
  bool plain_segments = true;
  for (std::size_t at = find_first<'.', '%'>(segments, 0); at != segments.size() && plain_segments;
       at = find_first<'.', '%'>(segments, at + 1)) {
    plain_segments = segments[at] == '.' && at != 0 && segments[at - 1] != '/';
  }
  if (plain_segments) {
    url.path_ += '/';
    utf8_percent_encode_append(segments, PercentEncodeSet::path, url.path_);
    return true;
  }
  for (;;) {
    const std::size_t slash = segments.find('/');
    const bool last = slash == std::string_view::npos;
    const std::string_view segment = last ? segments : segments.substr(0, slash);
    // Percent-encoded dots are left to the state machine.
    if (segment.size() >= 3 && segment.size() <= 6 && segment.find('%') != std::string_view::npos &&
        (is_single_dot_segment(segment) || is_double_dot_segment(segment))) {
      return false;
    }
    if (segment == "..") {
      if (!url.path_.empty()) url.path_.erase(url.path_.rfind('/'));
      if (last) url.path_ += '/';
    } else if (segment == ".") {
      if (last) url.path_ += '/';
    } else {
      url.path_ += '/';
      utf8_percent_encode_append(segment, PercentEncodeSet::path, url.path_);
    }
    if (last) return true;
    segments.remove_prefix(slash + 1);
  }
}

void SimpleUrlParser::parse_path_query_fragment(std::string_view rest, Url& url) {
  // rest starts at the end of the path: a "?", a "#" or nothing.
  if (rest.empty()) return;
  std::size_t hash = 0;
  if (rest.front() == '?') {
    hash = rest.find('#', 1);
    const std::string_view query =
        rest.substr(1, hash == std::string_view::npos ? std::string_view::npos : hash - 1);
    url.query_.emplace();
    url.query_->reserve(query.size());
    utf8_percent_encode_append(query, PercentEncodeSet::special_query, *url.query_);
    if (hash == std::string_view::npos) return;
  }
  url.fragment_.emplace();
  utf8_percent_encode_append(rest.substr(hash + 1), PercentEncodeSet::fragment, *url.fragment_);
}

bool SimpleUrlParser::parse(std::string_view input, const Url* base, Url& url) {
  if (!plain(input)) return false;
  // The scheme, when the input starts with one.
  std::size_t colon = std::string_view::npos;
  if (!input.empty() && is_ascii_alpha(static_cast<unsigned char>(input[0]))) {
    std::size_t i = 1;
    while (i < input.size()) {
      const auto c = static_cast<unsigned char>(input[i]);
      if (!is_ascii_alphanumeric(c) && c != '+' && c != '-' && c != '.') break;
      ++i;
    }
    if (i < input.size() && input[i] == ':') colon = i;
  }
  std::string_view rest;
  if (colon != std::string_view::npos) {
    // Only the special schemes with an authority, none longer than five letters.
    std::array<char, 5> lowered{};
    if (colon > lowered.size()) return false;
    for (std::size_t k = 0; k < colon; ++k) lowered[k] = ascii_lower(static_cast<unsigned char>(input[k]));
    const std::string_view scheme(lowered.data(), colon);
    if (scheme != "https" && scheme != "http" && scheme != "wss" && scheme != "ws" && scheme != "ftp")
      return false;
    url.scheme_.assign(scheme);
    url.special_ = true;
    // Exactly two slashes, then the authority.
    rest = input.substr(colon + 1);
    if (rest.size() < 3 || rest[0] != '/' || rest[1] != '/' || rest[2] == '/') return false;
    rest.remove_prefix(2);
  } else {
    if (base == nullptr || !base->special_ || base->scheme_ == "file" || base->opaque_path_ || !base->host_) {
      return false;
    }
    url.scheme_ = base->scheme_;
    url.special_ = true;
    if (input.size() >= 2 && input[0] == '/' && input[1] == '/') {
      // A scheme-relative reference: a new authority.
      if (input.size() < 3 || input[2] == '/') return false;
      rest = input.substr(2);
    } else {
      url.username_ = base->username_;
      url.password_ = base->password_;
      url.host_ = base->host_;
      url.port_ = base->port_;
      if (input.empty() || input[0] == '?' || input[0] == '#') {
        // The base's path, and its query unless the input has one or a fragment follows.
        url.path_ = base->path_;
        if (input.empty() || input[0] == '#') url.query_ = base->query_;
        parse_path_query_fragment(input, url);
        return true;
      }
      const std::size_t path_end = find_first<'?', '#'>(input, 0);
      if (input[0] == '/') {
        // A path from the root.
        if (!append_segments(input.substr(1, path_end - 1), url)) return false;
      } else {
        // A path relative to the base's directory.
        if (!base->path_.empty()) url.path_.assign(base->path_, 0, base->path_.rfind('/'));
        if (!append_segments(input.substr(0, path_end), url)) return false;
      }
      parse_path_query_fragment(input.substr(path_end), url);
      return true;
    }
  }
  // The authority ends at the path, the query or the fragment.
  const std::size_t authority_end = find_first<'/', '?', '#'>(rest, 0);
  if (!parse_authority(rest.substr(0, authority_end), url)) return false;
  rest.remove_prefix(authority_end);
  const std::size_t path_end = find_first<'?', '#'>(rest, 0);
  if (path_end == 0) {
    url.path_ = "/";
  } else if (!append_segments(rest.substr(1, path_end - 1), url)) {
    return false;
  }
  parse_path_query_fragment(rest.substr(path_end), url);
  return true;
}

bool is_special_scheme(std::string_view scheme) {
  for (const auto& special : kSpecialSchemes) {
    if (special.name == scheme) return true;
  }
  return false;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  for (const auto& special : kSpecialSchemes) {
    if (special.name == scheme) return special.port;
  }
  return std::nullopt;
}

std::optional<Url> parse_with_state_machine(std::string_view input, const Url* base) {
  // 1.1. (No url given.) Set url to a new URL; remove any leading and trailing C0 control or
  // space from input. 2-3. Remove all ASCII tab or newline from input.
  const PreparedInput prepared(input, /*trim=*/true);
  Url url;
  Parser parser(prepared.view(), url, base, std::nullopt);
  if (!parser.run()) return std::nullopt;
  return url;
}

std::optional<Url> parse_common_form(std::string_view input, const Url* base) {
  std::optional<Url> url(std::in_place);
  if (!SimpleUrlParser::parse(input, base, *url)) url.reset();
  return url;
}

std::optional<Url> parse(std::string_view input, const Url* base) {
  // One named result on every road, so that it is built in place and never moved.
  std::optional<Url> url(std::in_place);
  if (!SimpleUrlParser::parse(input, base, *url)) url = parse_with_state_machine(input, base);
  return url;
}

bool parse_with_state_override(std::string_view input, Url& url, ParseState state_override) {
  // 2-3. Remove all ASCII tab or newline from input (no trimming when url is given).
  const PreparedInput prepared(input, /*trim=*/false);
  Parser parser(prepared.view(), url, nullptr, state_override);
  return parser.run();
}

bool can_parse(std::string_view input, const Url* base) {
  return parse(input, base).has_value();
}

void Url::set_scheme_record(std::string_view scheme) {
  scheme_ = scheme;
  special_ = is_special_scheme(scheme_);
}

void Url::set_username_record(std::string_view username) {
  username_ = utf8_percent_encode(username, PercentEncodeSet::userinfo);
}

void Url::set_password_record(std::string_view password) {
  password_ = utf8_percent_encode(password, PercentEncodeSet::userinfo);
}

bool Url::cannot_have_username_password_port() const {
  // A URL cannot have a username/password/port if its host is null or the empty string, or
  // its scheme is "file".
  return !host_ || host_->empty() || scheme_ == "file";
}

std::string Url::host() const {
  // The host getter: "" when host is null; the serialized host, and ":" with the port when the
  // port is not null.
  if (!host_) return std::string();
  if (!port_) return *host_;
  return *host_ + ":" + std::to_string(*port_);
}

std::string Url::serialize(ExcludeFragment exclude) const {
  std::string output;
  output.reserve(scheme_.size() + username_.size() + password_.size() + (host_ ? host_->size() : 0) +
                 path_.size() + (query_ ? query_->size() : 0) + (fragment_ ? fragment_->size() : 0) + 16);
  // 1. Let output be url's scheme and ":" concatenated.
  output += scheme_;
  output += ':';
  // 2. If url's host is non-null: append "//"; if url includes credentials, append the
  // username, ":" and the password when the password is not empty, and "@"; append the
  // serialized host; append ":" and the port when the port is non-null.
  if (host_) {
    output += "//";
    if (includes_credentials()) {
      output += username_;
      if (!password_.empty()) {
        output += ':';
        output += password_;
      }
      output += '@';
    }
    output += *host_;
    if (port_) {
      output += ':';
      output += std::to_string(*port_);
    }
  }
  // 3. If url's host is null, url does not have an opaque path, url's path's size is greater
  // than 1, and url's path[0] is the empty string, then append "/." to output.
  if (!host_ && !opaque_path_ && path_.size() > 1 && path_[0] == '/' && path_[1] == '/') output += "/.";
  // 4. Append the result of URL path serializing url to output.
  output += path_;
  // 5. If url's query is non-null, append "?", followed by url's query, to output.
  if (query_) {
    output += '?';
    output += *query_;
  }
  // 6. If exclude fragment is false and url's fragment is non-null, append "#", followed by
  // url's fragment, to output.
  if (exclude == ExcludeFragment::no && fragment_) {
    output += '#';
    output += *fragment_;
  }
  return output;
}

std::string Url::origin() const {
  // "blob": the origin of the URL that the path parses to, when that is an http, https or file
  // URL; otherwise an opaque origin. (This library keeps no blob URL store.)
  if (scheme_ == "blob") {
    const auto path_url = parse(pathname());
    if (path_url &&
        (path_url->scheme_ == "http" || path_url->scheme_ == "https" || path_url->scheme_ == "file")) {
      return path_url->origin();
    }
    return "null";
  }
  // "ftp", "http", "https", "ws", "wss": the tuple origin (scheme, host, port), serialized as
  // scheme "://" host, and ":" port when the port is non-null.
  if (special_ && scheme_ != "file") {
    std::string output = scheme_ + "://" + host_.value_or(std::string());
    if (port_) output += ":" + std::to_string(*port_);
    return output;
  }
  // "file" and every other scheme: an opaque origin, serialized as "null".
  return "null";
}

bool Url::set_href(std::string_view value) {
  // 1-2. Let parsedURL be the result of running the basic URL parser on the given value; if
  // it is failure, throw (here: report false and change nothing).
  auto parsed = parse(value);
  if (!parsed) return false;
  // 3. Set this's URL to parsedURL.
  *this = std::move(*parsed);
  return true;
}

void Url::set_protocol(std::string_view value) {
  // Basic URL parse the given value, followed by ":", with this's URL as url and scheme start
  // state as state override.
  std::string input(value);
  input += ':';
  (void)parse_with_state_override(input, *this, ParseState::scheme_start);
}

void Url::set_username(std::string_view value) {
  // 1. If this's URL cannot have a username/password/port, then return.
  if (cannot_have_username_password_port()) return;
  // 2. Set the username given this's URL and the given value.
  set_username_record(value);
}

void Url::set_password(std::string_view value) {
  // 1. If this's URL cannot have a username/password/port, then return.
  if (cannot_have_username_password_port()) return;
  // 2. Set the password given this's URL and the given value.
  set_password_record(value);
}

void Url::set_host(std::string_view value) {
  // 1. If this's URL has an opaque path, then return.
  if (opaque_path_) return;
  // 2. Basic URL parse the given value with this's URL as url and host state as state
  // override.
  (void)parse_with_state_override(value, *this, ParseState::host);
}

void Url::set_hostname(std::string_view value) {
  // 1. If this's URL has an opaque path, then return.
  if (opaque_path_) return;
  // 2. Basic URL parse the given value with this's URL as url and hostname state as state
  // override.
  (void)parse_with_state_override(value, *this, ParseState::hostname);
}

void Url::set_port(std::string_view value) {
  // 1. If this's URL cannot have a username/password/port, then return.
  if (cannot_have_username_password_port()) return;
  // 2. If the given value is the empty string, then set this's URL's port to null.
  if (value.empty()) {
    port_.reset();
    return;
  }
  // 3. Otherwise, basic URL parse the given value with this's URL as url and port state as
  // state override.
  (void)parse_with_state_override(value, *this, ParseState::port);
}

void Url::set_pathname(std::string_view value) {
  // 1. If this's URL has an opaque path, then return.
  if (opaque_path_) return;
  // 2. Empty this's URL's path.
  path_.clear();
  // 3. Basic URL parse the given value with this's URL as url and path start state as state
  // override.
  (void)parse_with_state_override(value, *this, ParseState::path_start);
}

void Url::set_search(std::string_view value) {
  // 2. If the given value is the empty string, set url's query to null and return.
  if (value.empty()) {
    query_.reset();
    return;
  }
  // 3. Let input be the given value with a single leading "?" removed, if any.
  if (value.front() == '?') value.remove_prefix(1);
  // 4-5. Set url's query to the empty string and basic URL parse input with url as url and
  // query state as state override.
  query_ = std::string();
  (void)parse_with_state_override(value, *this, ParseState::query);
}

void Url::set_hash(std::string_view value) {
  // 1. If the given value is the empty string, set this's URL's fragment to null and return.
  if (value.empty()) {
    fragment_.reset();
    return;
  }
  // 2. Let input be the given value with a single leading "#" removed, if any.
  if (value.front() == '#') value.remove_prefix(1);
  // 3-4. Set this's URL's fragment to the empty string and basic URL parse input with this's
  // URL as url and fragment state as state override.
  fragment_ = std::string();
  (void)parse_with_state_override(value, *this, ParseState::fragment);
}

}  // namespace weburl
