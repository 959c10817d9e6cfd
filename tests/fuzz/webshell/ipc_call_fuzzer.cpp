// Reads any bytes as a page call and checks the outcome against the JSON reader alone: the same
// command and arguments for every call within the depth limit, the plain refusal beyond it, and
// no recursion on the way (deep input must not overflow the stack).

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "webshell/ipc_call.h"

namespace {

using nlohmann::json;

// Whether the text is JSON, and how deep it nests, without building any value.
struct DepthOnly : nlohmann::json_sax<json> {
  std::size_t depth = 0;
  std::size_t deepest = 0;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  bool open() {
    if (++depth > deepest) deepest = depth;
    return true;
  }
  bool close() {
    --depth;
    return true;
  }
};

void expect_error(const platform::Result<webshell::IpcCall>& call, const char* text) {
  if (call || call.error() != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto call = webshell::read_ipc_call(text);

  DepthOnly depth;
  if (!json::sax_parse(text, &depth, json::input_format_t::json, false)) {
    expect_error(call, "invalid IPC call");
    return 0;
  }
  if (depth.deepest > webshell::kMaxIpcArgsDepth + 1) {
    expect_error(call, "invalid IPC call");
    return 0;
  }
  json reference = json::parse(text, nullptr, false);
  if (!reference.is_object()) {
    expect_error(call, "invalid IPC call");
    return 0;
  }
  auto cmd = reference.find("cmd");
  if (cmd == reference.end() || !cmd->is_string()) {
    expect_error(call, "invalid IPC call: no command");
    return 0;
  }
  auto raw = reference.find("raw");
  if (raw != reference.end() && !raw->is_string()) {
    expect_error(call, "invalid IPC call: bad raw body");
    return 0;
  }
  if (!call || call->command != cmd->get<std::string>()) std::abort();
  if (raw != reference.end()) {
    if (!call->raw_base64 || *call->raw_base64 != raw->get<std::string>()) std::abort();
    return 0;
  }
  auto args = reference.find("args");
  if (call->raw_base64 || call->args != (args == reference.end() ? json::object() : *args)) std::abort();
  return 0;
}
