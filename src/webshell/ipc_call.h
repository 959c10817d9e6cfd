#pragma once

// The reader of one page call as the page's script sends it: {"cmd": name, "args": json} or
// {"cmd": name, "raw": base64 bytes}. A long string argument may travel beside the text: the
// call then names its key, {"cmd": name, "args": {...}, "apart": key}, and the string comes as
// the message's own item.
//
//   auto call = webshell::read_ipc_call(text);
//   if (!call) return reply_error(call.error());  // "invalid IPC call", ...
//
// Page data is never trusted to be shallow: a call whose nesting goes deeper than
// kMaxIpcArgsDepth is refused before any value is built, so nothing on the host side (copies,
// conversions, dumps) recurses without bound on it.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace webshell {

// How deep the arguments of a call may nest (arrays and objects inside one another).
inline constexpr std::size_t kMaxIpcArgsDepth = 512;

struct IpcCall {
  std::string command;
  // The named arguments; an empty object when the call has none.
  nlohmann::json args;
  // The base64 text of a raw byte body, when the call carries one instead of arguments.
  std::optional<std::string> raw_base64;
};

// The call, or "invalid IPC call" (not JSON, not an object, nested too deep, an argument sent
// apart without its key or a key without its argument), "invalid IPC call: no command" or
// "invalid IPC call: bad raw body".
[[nodiscard]] platform::Result<IpcCall> read_ipc_call(std::string_view text,
                                                      std::optional<std::string_view> apart = std::nullopt);

}  // namespace webshell
