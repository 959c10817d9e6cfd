#pragma once

// The shared sign-in record that the platform's desktop programs keep in the credential vault.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shared_signin {

struct SharedRecord {
  std::uint8_t v = 1;
  std::string user_id;
  std::string refresh_token;
  std::int64_t updated_at = 0;

  // A record stamped now; none when the id or token breaks its rules.
  [[nodiscard]] static std::optional<SharedRecord> create(std::string_view user_id,
                                                          std::string_view refresh_token);

  // Compact JSON with the keys in field order: {"v":1,"user_id":..,"refresh_token":..,"updated_at":..}.
  [[nodiscard]] std::string to_json() const;

  friend bool operator==(const SharedRecord&, const SharedRecord&) = default;
};

// 1 to 64 bytes of ASCII letters, digits, "_" and "-".
[[nodiscard]] bool is_valid_user_id(std::string_view user_id);

// 16 to 4096 bytes of ASCII letters, digits and + / = . _ ~ -.
[[nodiscard]] bool is_valid_refresh_token(std::string_view token);

// The record in a stored text: a JSON object or a 3- or 4-element array in field order, with a
// valid version, id and token; none for anything else.
[[nodiscard]] std::optional<SharedRecord> parse_record(std::string_view text);

}  // namespace shared_signin
