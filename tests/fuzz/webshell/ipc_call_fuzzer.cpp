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
  // The same text with a long string argument sent beside it.
  constexpr std::string_view kBeside = "beside";
  const auto joined = webshell::read_ipc_call(text, kBeside);

  const auto both_refused = [&](const char* error) {
    expect_error(call, error);
    expect_error(joined, error);
  };
  // JSON never holds a raw NUL; the JSON reader alone takes one outside strings for the end.
  if (text.find('\0') != std::string_view::npos) {
    both_refused("invalid IPC call");
    return 0;
  }
  DepthOnly depth;
  if (!json::sax_parse(text, &depth, json::input_format_t::json, false)) {
    both_refused("invalid IPC call");
    return 0;
  }
  if (depth.deepest > webshell::kMaxIpcArgsDepth + 1) {
    both_refused("invalid IPC call");
    return 0;
  }
  json reference = json::parse(text, nullptr, false);
  if (!reference.is_object()) {
    both_refused("invalid IPC call");
    return 0;
  }
  auto cmd = reference.find("cmd");
  if (cmd == reference.end() || !cmd->is_string()) {
    both_refused("invalid IPC call: no command");
    return 0;
  }
  auto raw = reference.find("raw");
  if (raw != reference.end() && !raw->is_string()) {
    both_refused("invalid IPC call: bad raw body");
    return 0;
  }
  // The key of an argument sent apart and the argument itself come together or not at all,
  // and never with a raw body.
  auto apart = reference.find("apart");
  if (raw != reference.end()) {
    expect_error(joined, "invalid IPC call");
    if (apart != reference.end()) {
      expect_error(call, "invalid IPC call");
      return 0;
    }
    if (!call || call->command != cmd->get<std::string>()) std::abort();
    if (!call->raw_base64 || *call->raw_base64 != raw->get<std::string>()) std::abort();
    return 0;
  }
  auto args = reference.find("args");
  json expected = args == reference.end() ? json::object() : *args;
  if (apart == reference.end()) {
    expect_error(joined, "invalid IPC call");
    if (!call || call->command != cmd->get<std::string>()) std::abort();
    if (call->raw_base64 || call->args != expected) std::abort();
    return 0;
  }
  expect_error(call, "invalid IPC call");
  if (!apart->is_string() || !expected.is_object()) {
    expect_error(joined, "invalid IPC call");
    return 0;
  }
  expected[apart->get<std::string>()] = std::string(kBeside);
  if (!joined || joined->command != cmd->get<std::string>() || joined->raw_base64 || joined->args != expected)
    std::abort();
  return 0;
}
