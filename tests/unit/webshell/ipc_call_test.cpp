/*
 * Checks read_ipc_call, which turns the text of a call into a command, its arguments and an
 * optional raw body, or refuses it with a short error. Malformed texts are matched against exact
 * errors, and long strings are compared with what the JSON library makes of the same text. Further
 * tests cover a string argument handed over beside the text and the limit on how deeply arguments
 * may nest. The builders at the top produce the long and the deep inputs.
 */
#include "webshell/ipc_call.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace webshell {
namespace {

using nlohmann::json;

// A depth of 2 gives [[]], so the depth equals the number of opening brackets.
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// A depth of 2 gives {"a":{"a":1}}. The innermost 1 is a scalar and adds no level of its own.
std::string nested_objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
  text += "1";
  text += std::string(depth, '}');
  return text;
}

// A base64-like string as long as a download chunk's piece.
std::string long_text(std::size_t size, char first = 'A') {
  std::string text;
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Because 7 and 64 share no factor, the index visits all 64 characters before it repeats. The
  // argument first only shifts the starting point and is not the first character: 'A' is 65, which
  // gives index 1 and so 'B', while 'Q' is 81, which gives index 17 and so 'R'.
  for (std::size_t i = 0; i < size; ++i) text += kAlphabet[(i * 7 + static_cast<std::size_t>(first)) % 64];
  return text;
}

struct ErrorCase {
  const char* name;
  std::string text;
  std::string error;
};

TEST(IpcCallTest, RefusesWhatIsNotACallWithItsText) {
  // The NUL rows are put together from std::string pieces because a plain literal converted to a
  // string would end at the NUL, and the bytes after it would never be tested.
  const std::vector<ErrorCase> cases = {
      {"not_json", "cmd=ping", "invalid IPC call"},
      {"empty", "", "invalid IPC call"},
      {"array", R"(["ping"])", "invalid IPC call"},
      {"no_command", R"({"args":{}})", "invalid IPC call: no command"},
      {"command_not_string", R"({"cmd":5})", "invalid IPC call: no command"},
      {"raw_not_string", R"({"cmd":"x","raw":[1]})", "invalid IPC call: bad raw body"},
      {"truncated_after_long_string", R"({"cmd":"x","args":{"data":")" + long_text(9000) + "\"}",
       "invalid IPC call"},
      {"control_byte_in_long_string", R"({"cmd":"x","args":{"data":")" + long_text(9000) + "\x01\"}}",
       "invalid IPC call"},
      {"unterminated_long_string", R"({"cmd":"x","args":{"data":")" + long_text(9000), "invalid IPC call"},
      // A NUL after the call must not hide what follows it from the reader.
      {"nul_after_call", std::string(R"({"cmd":"x"})") + '\0' + "[", "invalid IPC call"},
      {"nul_inside_call", std::string(R"({"cmd":"x",)") + '\0' + R"("args":{}})", "invalid IPC call"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto call = read_ipc_call(c.text);
    // error() may be read only on a result without a value, so this check has to stop the test
    // first. It also ends the loop, leaving later rows unrun.
    ASSERT_FALSE(call);
    EXPECT_EQ(call.error(), c.error);
  }
}

// A call without "args" yields an empty object rather than null, and the raw body is kept as
// base64 text, not decoded.
TEST(IpcCallTest, ReadsCommandArgumentsAndRawBodies) {
  auto plain = read_ipc_call(R"({"cmd":"ping","args":{"n":1,"list":[1.5,null,"x"]}})");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->command, "ping");
  EXPECT_EQ(plain->args, json::parse(R"({"n":1,"list":[1.5,null,"x"]})"));
  EXPECT_FALSE(plain->raw_base64);

  auto no_args = read_ipc_call(R"({"cmd":"ping"})");
  ASSERT_TRUE(no_args);
  EXPECT_EQ(no_args->args, json::object());

  auto raw = read_ipc_call(R"({"cmd":"upload","raw":"AAEC/w=="})");
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->command, "upload");
  ASSERT_TRUE(raw->raw_base64);
  EXPECT_EQ(*raw->raw_base64, "AAEC/w==");
}

// Long string values take a fast road past the JSON reader; whatever the mix of long and short
// strings, keys and values, escapes and non-ASCII text, the arguments are what the reader alone
// makes of the same text.
TEST(IpcCallTest, LongStringsReadExactlyAsTheJsonReaderReadsThem) {
  // The two strings start at different places in the alphabet, so they can be told apart. In the
  // duplicate_keys row this shows which of the two values was kept.
  const std::string chunk = long_text(2 * 1024 * 1024);
  const std::string other = long_text(5000, 'Q');
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"chunk", R"({"cmd":"velto_tovani_chunk","args":{"data":")" + chunk + "\"}}"},
      {"chunk_before_command", R"({"args":{"data":")" + chunk + R"("},"cmd":"velto_tovani_chunk"})"},
      {"short_strings_around",
       R"({"cmd":"c","args":{"a":"x","b":")" + other + R"(","c":["y",")" + chunk + R"(","z"],"d":"w"}})"},
      {"long_key", R"({"cmd":"c","args":{")" + other + R"(" : "v",")" + other + "x\"\n:\"" + other + "\"}}"},
      {"escapes_in_long_string", R"({"cmd":"c","args":{"s":")" + other + R"(\"\\\n\u00e9"}})"},
      {"escaped_backslash_before_quote",
       R"({"cmd":"c","args":{"s":")" + other + R"(\\","t":")" + other + "\"}}"},
      {"non_ascii_long_string", R"({"cmd":"c","args":{"s":")" + other + "\xC3\xA9\"}}"},
      {"brackets_in_strings", R"({"cmd":"c","args":{"s":")" + std::string(5000, '[') + R"(","t":"{{"}})"},
      {"whitespace", "{ \"cmd\" : \"c\" ,\r\n\t\"args\" : [ \"" + other + "\" , \"" + other + "\" ] }"},
      {"duplicate_keys", R"({"cmd":"c","args":{"k":")" + other + R"(","k":")" + chunk + "\"}}"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    // The expected value comes from the library's own parse of the same text, so a new row needs
    // only an input that is valid JSON with a "cmd" string and "args".
    const json reference = json::parse(text);
    auto call = read_ipc_call(text);
    ASSERT_TRUE(call) << call.error();
    EXPECT_EQ(call->command, reference.at("cmd").get<std::string>());
    // Comparing inside EXPECT_TRUE keeps a failure from printing both values, which can run to
    // megabytes here.
    EXPECT_TRUE(call->args == reference.at("args"));
  }
}

// A long string argument sent beside the call's text: the key and the string come together,
// into arguments that are an object.
TEST(IpcCallTest, AnArgumentSentApartJoinsTheArguments) {
  // The tail holds a two-byte character, a quote, a backslash and a NUL. Inside JSON text the last
  // three would need escapes; sent apart, they must arrive unchanged and at full length.
  const std::string data = long_text(70000) + "\xc3\xa9\"\\" + '\0';
  auto call = read_ipc_call(R"({"cmd":"velto_tovani_chunk","args":{"n":1},"apart":"data"})", data);
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->command, "velto_tovani_chunk");
  EXPECT_EQ(call->args, (json{{"n", 1}, {"data", data}}));

  struct Case {
    const char* name;
    std::string text;
    // No value means that no string came with the call, which differs from an empty string.
    std::optional<std::string_view> apart;
  };
  // The key and the string are valid only as a pair, and only next to arguments that are an
  // object. The last two rows show that a raw body excludes a string sent apart, with or without a
  // key.
  const std::vector<Case> refused = {
      {"key_without_string", R"({"cmd":"x","args":{},"apart":"data"})", std::nullopt},
      {"string_without_key", R"({"cmd":"x","args":{}})", data},
      {"key_not_a_string", R"({"cmd":"x","args":{},"apart":1})", data},
      {"arguments_not_an_object", R"({"cmd":"x","args":[1],"apart":"data"})", data},
      {"beside_a_raw_body", R"({"cmd":"x","raw":"AAEC","apart":"data"})", data},
      {"raw_body_with_a_string", R"({"cmd":"x","raw":"AAEC"})", data},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    auto refusal = read_ipc_call(c.text, c.apart);
    ASSERT_FALSE(refusal);
    EXPECT_EQ(refusal.error(), "invalid IPC call");
  }
}

// The limit is inclusive and counts levels inside the arguments alone: kMaxIpcArgsDepth nested
// arrays pass even though the call's own object surrounds them. Text that is far too deep gets the
// same error whether or not its brackets are closed.
TEST(IpcCallTest, ArgumentsNestedPastTheLimitAreRefused) {
  struct Case {
    const char* name;
    std::string args;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"arrays_at_the_limit", nested_arrays(kMaxIpcArgsDepth), true},
      {"arrays_one_past", nested_arrays(kMaxIpcArgsDepth + 1), false},
      {"objects_at_the_limit", nested_objects(kMaxIpcArgsDepth), true},
      {"objects_one_past", nested_objects(kMaxIpcArgsDepth + 1), false},
      {"far_too_deep", nested_arrays(100000), false},
      {"unclosed_deep", std::string(100000, '['), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto call = read_ipc_call(R"({"cmd":"plugin:event|emit","args":)" + c.args + "}");
    if (c.accepted) {
      ASSERT_TRUE(call) << call.error();
      EXPECT_EQ(call->command, "plugin:event|emit");
    } else {
      ASSERT_FALSE(call);
      EXPECT_EQ(call.error(), "invalid IPC call");
    }
  }
  // Many siblings are not depth.
  std::string wide = "[";
  // The result has 10001 opening brackets but is never more than 3 levels deep. A counter that did
  // not go down at closing brackets would count them all.
  for (int i = 0; i < 5000; ++i) wide += i ? ",[[]]" : "[[]]";
  wide += "]";
  EXPECT_TRUE(read_ipc_call(R"({"cmd":"c","args":)" + wide + "}"));
}

}  // namespace
}  // namespace webshell
