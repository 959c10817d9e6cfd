#include "webshell/ipc_call.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace webshell {
namespace {

using nlohmann::json;

// String values at least this long, and made only of printable ASCII without escapes, are
// taken out of the text before the JSON reader sees it: a download chunk is megabytes of
// base64, which a plain scan copies far faster than the reader's byte-by-byte lexer.
constexpr std::size_t kLongString = 4096;

bool json_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Whether every byte is printable ASCII other than the backslash, eight bytes at a time.
bool plain_ascii(const char* bytes, std::size_t size) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  std::uint64_t flags = 0;
  std::size_t at = 0;
  for (; at + 8 <= size; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at, 8);
    const std::uint64_t backslashes = word ^ (kOnes * '\\');
    // A high bit in `word` is a byte past ASCII; the other two terms raise one for a byte
    // below 0x20 and for a backslash.
    flags |= word | ((word - kOnes * 0x20) & ~word) | ((backslashes - kOnes) & ~backslashes);
  }
  if ((flags & kHighs) != 0) return false;
  for (; at < size; ++at) {
    const auto c = static_cast<unsigned char>(bytes[at]);
    if (c < 0x20 || c >= 0x80 || c == '\\') return false;
  }
  return true;
}

// The index of the quote that ends the string whose text starts at `start`, or npos.
std::size_t closing_quote(std::string_view text, std::size_t start) {
  std::size_t from = start;
  while (from < text.size()) {
    const void* hit = std::memchr(text.data() + from, '"', text.size() - from);
    if (hit == nullptr) return std::string_view::npos;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    // An odd run of backslashes before the quote escapes it.
    std::size_t backslashes = 0;
    while (at - backslashes > start && text[at - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return at;
    from = at + 1;
  }
  return std::string_view::npos;
}

// A long string value taken out of the text: the how-manieth string value it is, and its
// characters in the original text.
struct TakenString {
  std::size_t ordinal = 0;
  std::string_view text;
};

struct Scan {
  // Nested too deep, or holding a NUL outside strings: the JSON reader would take that NUL for
  // the end of the text and read a call from its first part alone.
  bool refused = false;
  std::vector<TakenString> taken;
  std::string rest;  // the text with the taken strings emptied; unused when none were taken
};

// One pass over the text outside strings: the nesting depth, and the long string values.
// Valid JSON is scanned exactly; for text that is not, what the scan finds does not matter,
// since the JSON reader refuses it anyway.
Scan scan(std::string_view text) {
  Scan result;
  std::size_t depth = 0;
  std::size_t string_values = 0;
  std::size_t copied = 0;  // how much of the text `rest` holds
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '[' || c == '{') {
      if (++depth > kMaxIpcArgsDepth + 1) {  // the call's own object is one level
        result.refused = true;
        return result;
      }
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    } else if (c == '\0') {
      result.refused = true;
      return result;
    } else if (c == '"') {
      const std::size_t start = at + 1;
      const std::size_t end = closing_quote(text, start);
      if (end == std::string_view::npos) break;
      std::size_t next = end + 1;
      while (next < text.size() && json_space(text[next])) ++next;
      const bool key = next < text.size() && text[next] == ':';
      if (!key) {
        const std::size_t length = end - start;
        if (length >= kLongString && plain_ascii(text.data() + start, length)) {
          result.rest.append(text.substr(copied, start - copied));
          copied = end;
          result.taken.push_back({string_values, text.substr(start, length)});
        }
        ++string_values;
      }
      at = end;
    }
  }
  if (!result.taken.empty()) result.rest.append(text.substr(copied));
  return result;
}

json parse(std::string_view text, Scan& scanned) {
  if (scanned.taken.empty()) return json::parse(text, nullptr, false);
  // The reader sees empty strings where the long ones were; they are put back as it reads
  // them, in the order of the text.
  std::size_t string_values = 0;
  auto next = scanned.taken.begin();
  json::parser_callback_t put_back = [&](int, json::parse_event_t event, json& value) {
    if (event == json::parse_event_t::value && value.is_string()) {
      if (next != scanned.taken.end() && next->ordinal == string_values) {
        value = std::string(next->text);
        ++next;
      }
      ++string_values;
    }
    return true;
  };
  return json::parse(scanned.rest, put_back, false);
}

}  // namespace

platform::Result<IpcCall> read_ipc_call(std::string_view text, std::optional<std::string_view> apart) {
  Scan scanned = scan(text);
  if (scanned.refused) return platform::unexpected(std::string("invalid IPC call"));
  json call = parse(text, scanned);
  if (call.is_discarded() || !call.is_object()) return platform::unexpected(std::string("invalid IPC call"));
  auto cmd = call.find("cmd");
  if (cmd == call.end() || !cmd->is_string())
    return platform::unexpected(std::string("invalid IPC call: no command"));
  IpcCall out;
  out.command = std::move(cmd->get_ref<std::string&>());
  auto apart_key = call.find("apart");
  if (auto raw = call.find("raw"); raw != call.end()) {
    if (!raw->is_string()) return platform::unexpected(std::string("invalid IPC call: bad raw body"));
    if (apart || apart_key != call.end()) return platform::unexpected(std::string("invalid IPC call"));
    out.raw_base64 = std::move(raw->get_ref<std::string&>());
    return out;
  }
  auto args = call.find("args");
  out.args = args == call.end() ? json::object() : std::move(*args);
  if (apart_key == call.end() && !apart) return out;
  // The key and its string come together, into arguments that are an object, or not at all.
  if (apart_key == call.end() || !apart || !apart_key->is_string() || !out.args.is_object())
    return platform::unexpected(std::string("invalid IPC call"));
  out.args[apart_key->get_ref<const std::string&>()] = std::string(*apart);
  return out;
}

}  // namespace webshell
