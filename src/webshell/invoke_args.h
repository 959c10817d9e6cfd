#pragma once

// Readers of a host command's arguments. Every command arm reads its own keys with these.
//
// The page sends a JSON object of named arguments. A JSON value that is not an object (an
// array, null, a number) has no keys, so optional keys read as absent and required keys as
// missing. A raw byte body carries no named arguments at all and fails every reader.
//
//   auto total = webshell::args::optional_size(request, "total");
//   if (!total) return platform::unexpected(total.error());

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "webshell/invoke.h"

namespace webshell::args {

// A required string argument.
[[nodiscard]] platform::Result<std::string> string(const InvokeRequest& request, std::string_view key);

// A required string argument read in place, for long values such as a download's chunk: the
// view lives as long as the request's payload and is not copied.
[[nodiscard]] platform::Result<std::string_view> text(const InvokeRequest& request, std::string_view key);

// A string argument that may be absent or null.
[[nodiscard]] platform::Result<std::optional<std::string>> optional_string(const InvokeRequest& request,
                                                                           std::string_view key);

// A number argument that may be absent or null.
[[nodiscard]] platform::Result<std::optional<double>> optional_number(const InvokeRequest& request,
                                                                      std::string_view key);

// A required non-negative integer argument.
[[nodiscard]] platform::Result<std::uint64_t> size(const InvokeRequest& request, std::string_view key);

// A non-negative integer argument that may be absent or null.
[[nodiscard]] platform::Result<std::optional<std::uint64_t>> optional_size(const InvokeRequest& request,
                                                                           std::string_view key);

// Any JSON value under the key; absent or null gives none.
[[nodiscard]] platform::Result<std::optional<nlohmann::json>> optional_value(const InvokeRequest& request,
                                                                             std::string_view key);

}  // namespace webshell::args
