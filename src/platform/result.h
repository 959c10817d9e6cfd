#pragma once

// Errors as values. Every fallible operation returns Result<T, E>; the default error is a
// short text, which is what host commands hand to the page.
//
//   platform::Result<int> parse(std::string_view s);
//   if (auto n = parse(s); !n) return platform::unexpected(n.error());

#include <string>
#include <tl/expected.hpp>

namespace platform {

template <class T, class E = std::string>
using Result = tl::expected<T, E>;

using tl::unexpected;

// Success without a value.
using Status = Result<void>;

}  // namespace platform
