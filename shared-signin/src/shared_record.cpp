/*
 * Creates, writes and reads the text form of the shared sign-in record. Reading goes from
 * parse_record through parse_strict, which also watches for repeated keys, to from_fields, which
 * checks the types, and ends with the version, id and token rules. create applies the same id and
 * token rules, so a record it made can be read back from its to_json text. Failures give an empty
 * optional without a reason.
 */
#include "shared_record.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "signin_dir.h"

namespace shared_signin {

namespace {

using nlohmann::json;

bool is_ascii_alnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The parser stores non-negative integers as unsigned and negative ones as signed, hence the two
// branches. 255 fits, while 256, -1 and 1.0 give none; whether the version is the supported one is
// decided in parse_record.
std::optional<std::uint8_t> as_version(const json& value) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n <= 255) return static_cast<std::uint8_t>(n);
  } else if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n >= 0 && n <= 255) return static_cast<std::uint8_t>(n);
  }
  return std::nullopt;
}

std::optional<std::int64_t> as_stamp(const json& value) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    // is_number_integer is also true for unsigned values, so the large ones must be stopped here
    // first. 9223372036854775807 is accepted; one more would turn negative in the cast.
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(n);
    return std::nullopt;
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::optional<SharedRecord> from_fields(const json& v, const json& user_id, const json& refresh_token,
                                        const json* updated_at) {
  const auto version = as_version(v);
  if (!version || !user_id.is_string() || !refresh_token.is_string()) return std::nullopt;
  SharedRecord record;
  record.v = *version;
  record.user_id = user_id.get<std::string>();
  record.refresh_token = refresh_token.get<std::string>();
  // A missing stamp leaves updated_at at 0, but one that is present and not a fitting integer,
  // such as null or 1.5, rejects the whole record.
  if (updated_at != nullptr) {
    const auto stamp = as_stamp(*updated_at);
    if (!stamp) return std::nullopt;
    record.updated_at = *stamp;
  }
  return record;
}

bool is_record_key(const std::string& key) {
  return key == "v" || key == "user_id" || key == "refresh_token" || key == "updated_at";
}

// Parses one JSON value, noting whether the outermost object names one of the record's keys
// twice (the parser itself would keep the last one silently). Other keys are ignored, repeated
// or not.
std::optional<json> parse_strict(std::string_view text, bool& duplicate_top_key) {
  // One set of seen keys for each object now open, so the size is the nesting depth counted in
  // objects. Arrays add no level.
  std::vector<std::set<std::string>> open_objects;
  duplicate_top_key = false;
  const json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case json::parse_event_t::key:
        // Only depth 1 counts: {"v":1,"v":1} sets the flag because the second insert fails, while
        // {"v":1,"x":{"v":2}} does not, as the inner "v" is met at depth 2.
        if (open_objects.size() == 1 && is_record_key(parsed.get<std::string>()) &&
            !open_objects.back().insert(parsed.get<std::string>()).second) {
          duplicate_top_key = true;
        }
        break;
      default:
        break;
    }
    // Returning false would drop the value from the result; the callback only observes.
    return true;
  };
  // With exceptions off, malformed text, including extra text after the value, comes back as a
  // discarded value.
  json value = json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace

bool is_valid_user_id(std::string_view user_id) {
  if (user_id.empty() || user_id.size() > 64) return false;
  for (const char c : user_id) {
    // char may be signed; the cast keeps bytes from 0x80 up positive, and they are then refused as
    // not ASCII.
    const auto b = static_cast<unsigned char>(c);
    if (!is_ascii_alnum(b) && b != '_' && b != '-') return false;
  }
  return true;
}

bool is_valid_refresh_token(std::string_view token) {
  if (token.size() < 16 || token.size() > 4096) return false;
  for (const char c : token) {
    const auto b = static_cast<unsigned char>(c);
    if (is_ascii_alnum(b)) continue;
    switch (b) {
      case '+':
      case '/':
      case '=':
      case '.':
      case '_':
      case '~':
      case '-':
        // Inside the switch this continues the for loop, so the next byte is checked.
        continue;
      default:
        return false;
    }
  }
  return true;
}

std::optional<SharedRecord> SharedRecord::create(std::string_view user_id, std::string_view refresh_token) {
  if (!is_valid_user_id(user_id) || !is_valid_refresh_token(refresh_token)) return std::nullopt;
  // New records carry version 1, the one version that parse_record accepts.
  return SharedRecord{1, std::string(user_id), std::string(refresh_token), now_ms()};
}

std::string SharedRecord::to_json() const {
  // The key order is part of the shared format, so the text is written by hand; the strings go
  // through the JSON writer, which leaves every allowed character (also "/") as it is.
  std::string text = "{\"v\":" + std::to_string(v);
  // The fields are public and may hold text that create never checked. The replace handler writes
  // U+FFFD for invalid UTF-8 where the default handler would throw.
  text += ",\"user_id\":" + json(user_id).dump(-1, ' ', false, json::error_handler_t::replace);
  text += ",\"refresh_token\":" + json(refresh_token).dump(-1, ' ', false, json::error_handler_t::replace);
  text += ",\"updated_at\":" + std::to_string(updated_at) + "}";
  return text;
}

std::optional<SharedRecord> parse_record(std::string_view text) {
  // The JSON reader skips a byte-order mark; the stored format does not allow one.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  bool duplicate = false;
  const auto value = parse_strict(text, duplicate);
  if (!value) return std::nullopt;

  std::optional<SharedRecord> record;
  if (value->is_object()) {
    // The flag is consulted for objects only. It can also be set by an object inside an outer
    // array, but there from_fields refuses any element that is not of the expected type.
    if (duplicate) return std::nullopt;
    const auto v = value->find("v");
    const auto user_id = value->find("user_id");
    const auto refresh_token = value->find("refresh_token");
    const auto updated_at = value->find("updated_at");
    if (v == value->end() || user_id == value->end() || refresh_token == value->end()) return std::nullopt;
    record = from_fields(*v, *user_id, *refresh_token, updated_at == value->end() ? nullptr : &*updated_at);
  } else if (value->is_array() && (value->size() == 3 || value->size() == 4)) {
    // The array form goes by position: version, id, token and an optional stamp. Any other length,
    // or a bare number or string, leaves record empty and is refused below.
    record = from_fields((*value)[0], (*value)[1], (*value)[2], value->size() == 4 ? &(*value)[3] : nullptr);
  }
  if (!record || record->v != 1 || !is_valid_user_id(record->user_id) ||
      !is_valid_refresh_token(record->refresh_token)) {
    return std::nullopt;
  }
  return record;
}

}  // namespace shared_signin
