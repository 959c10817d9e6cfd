#include "webshell/invoke_args.h"

#include <variant>

namespace webshell::args {
namespace {

using nlohmann::json;

platform::unexpected<std::string> argument_error(const InvokeRequest& request, std::string_view key,
                                                 std::string_view why) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(request.command).append("`: ").append(why);
  return platform::unexpected(std::move(text));
}

// The value under the key; null when the key is absent. A JSON value that is not an object has
// no keys at all. A raw byte body is an error for every key.
platform::Result<const json*> lookup(const InvokeRequest& request, std::string_view key) {
  const auto* value = std::get_if<json>(&request.payload);
  if (value == nullptr)
    return argument_error(request, key, "expected a JSON object of arguments, got raw bytes");
  if (!value->is_object()) return nullptr;
  auto found = value->find(key);
  if (found == value->end()) return nullptr;
  return &*found;
}

bool absent(const json* value) {
  return value == nullptr || value->is_null();
}

}  // namespace

platform::Result<std::string_view> text(const InvokeRequest& request, std::string_view key) {
  auto value = lookup(request, key);
  if (!value) return platform::unexpected(value.error());
  if (*value == nullptr) return argument_error(request, key, "missing required key");
  if (!(*value)->is_string()) return argument_error(request, key, "expected a string");
  return std::string_view((*value)->get_ref<const std::string&>());
}

platform::Result<std::string> string(const InvokeRequest& request, std::string_view key) {
  auto value = text(request, key);
  if (!value) return platform::unexpected(value.error());
  return std::string(*value);
}

platform::Result<std::optional<std::string>> optional_string(const InvokeRequest& request,
                                                             std::string_view key) {
  auto value = lookup(request, key);
  if (!value) return platform::unexpected(value.error());
  if (absent(*value)) return std::optional<std::string>();
  if (!(*value)->is_string()) return argument_error(request, key, "expected a string or null");
  return std::optional<std::string>((*value)->get<std::string>());
}

platform::Result<std::optional<double>> optional_number(const InvokeRequest& request, std::string_view key) {
  auto value = lookup(request, key);
  if (!value) return platform::unexpected(value.error());
  if (absent(*value)) return std::optional<double>();
  if (!(*value)->is_number()) return argument_error(request, key, "expected a number or null");
  return std::optional<double>((*value)->get<double>());
}

platform::Result<std::optional<std::uint64_t>> optional_size(const InvokeRequest& request,
                                                             std::string_view key) {
  auto value = lookup(request, key);
  if (!value) return platform::unexpected(value.error());
  if (absent(*value)) return std::optional<std::uint64_t>();
  const json& number = **value;
  // The reader keeps "1e3" and "4.0" as floating numbers, so a fraction or exponent part is
  // refused along with negative numbers.
  if (number.is_number_unsigned()) return std::optional<std::uint64_t>(number.get<std::uint64_t>());
  if (number.is_number_integer() && number.get<std::int64_t>() >= 0)
    return std::optional<std::uint64_t>(static_cast<std::uint64_t>(number.get<std::int64_t>()));
  return argument_error(request, key, "expected a non-negative integer");
}

platform::Result<std::uint64_t> size(const InvokeRequest& request, std::string_view key) {
  auto value = lookup(request, key);
  if (!value) return platform::unexpected(value.error());
  if (*value == nullptr) return argument_error(request, key, "missing required key");
  auto number = optional_size(request, key);
  if (!number) return platform::unexpected(number.error());
  if (!*number) return argument_error(request, key, "expected a non-negative integer");
  return **number;
}

platform::Result<std::optional<nlohmann::json>> optional_value(const InvokeRequest& request,
                                                               std::string_view key) {
  auto value = lookup(request, key);
  if (!value) return platform::unexpected(value.error());
  if (absent(*value)) return std::optional<nlohmann::json>();
  return std::optional<nlohmann::json>(**value);
}

}  // namespace webshell::args
