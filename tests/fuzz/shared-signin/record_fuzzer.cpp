// The stored-record reader on any text: no crash, and whatever it accepts is a valid record
// that reads back the same from its own text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto record = shared_signin::parse_record(text);
  if (!record) return 0;
  if (record->v != 1 || !shared_signin::is_valid_user_id(record->user_id) ||
      !shared_signin::is_valid_refresh_token(record->refresh_token)) {
    __builtin_trap();
  }
  if (shared_signin::parse_record(record->to_json()) != record) __builtin_trap();
  return 0;
}
