/*
 * Checks the typed readers in args, which pull one named argument out of an InvokeRequest or
 * refuse it with an error text. Each table row is turned into a request, passed to the reader it
 * names, and the result is flattened into one string, so that values, absent optionals and
 * refusals of different result types compare in the same way. Two separate tests cover what the
 * strings cannot show: that args::text points into the payload itself, and that the error text
 * follows the request's command.
 */
#include "webshell/invoke_args.h"

#include <gtest/gtest.h>

#include <string>

namespace webshell {
namespace {

// The readers return different result types, so a row can't hold them in one plain function
// pointer type. It holds one of these tags instead, and read() maps the tag to the call.
enum class Reader { string, text, optional_string, optional_number, optional_size, size, optional_value };

struct ArgCase {
  const char* name;
  Reader reader;
  const char* payload;  // JSON text; nullptr for a raw byte body
  const char* key;
  // "value:<json>" for a value, "none" for an absent optional, "error:<text>" for a refusal.
  const char* outcome;
};

// The command is the same for all rows because ARG_ERROR spells it out; change both together.
InvokeRequest request_for(const ArgCase& c) {
  InvokeRequest request;
  request.command = "velto_update_begin";
  // A null pointer and the text "null" are different inputs: the pointer gives a body of three raw
  // bytes, while the text parses to a JSON null, which has no keys but is still JSON.
  if (c.payload == nullptr)
    request.payload = RawBytes{1, 2, 3};
  else
    request.payload = nlohmann::json::parse(c.payload);
  return request;
}

// Overload resolution prefers this more specialized template for a Result that holds an optional,
// so the two layers are peeled separately. An empty optional becomes "none" and is not mistaken
// for an error.
template <class T>
std::string describe(const platform::Result<std::optional<T>>& result) {
  // The error has to be ruled out first, since looking at the optional inside is valid only when
  // the result holds a value.
  if (!result) return "error:" + result.error();
  if (!*result) return "none";
  // Dumping as JSON keeps the type visible in the text: a string keeps its quotes, a double prints
  // as 800.0 and an unsigned size as 7. A reader that returned the wrong number type would
  // therefore fail its row.
  return "value:" + nlohmann::json(**result).dump();
}

template <class T>
std::string describe(const platform::Result<T>& result) {
  if (!result) return "error:" + result.error();
  return "value:" + nlohmann::json(*result).dump();
}

// Calls the reader the row names and describes its result while the request is still alive. That
// matters for args::text, whose result points into the request's payload: the returned string is
// built before the local request is destroyed.
std::string read(const ArgCase& c) {
  const auto request = request_for(c);
  switch (c.reader) {
    case Reader::string:
      return describe(args::string(request, c.key));
    case Reader::text:
      return describe(args::text(request, c.key));
    case Reader::optional_string:
      return describe(args::optional_string(request, c.key));
    case Reader::optional_number:
      return describe(args::optional_number(request, c.key));
    case Reader::optional_size:
      return describe(args::optional_size(request, c.key));
    case Reader::size:
      return describe(args::size(request, c.key));
    case Reader::optional_value:
      return describe(args::optional_value(request, c.key));
  }
  // Reached only if the tag matches no case above. The text equals no expected outcome, so such a
  // row would fail.
  return "unreachable";
}

// Adjacent string literals are joined at compile time, so key and why must be literals, not
// variables. ARG_ERROR("kind", "x") gives "error:invalid args `kind` for command
// `velto_update_begin`: x".
#define ARG_ERROR(key, why) "error:invalid args `" key "` for command `velto_update_begin`: " why
#define RAW_ERROR(key) ARG_ERROR(key, "expected a JSON object of arguments, got raw bytes")

// A null value is an error for a required reader but "none" for an optional one, while raw bytes
// are refused even by the optional readers. For sizes, 18446744073709551615 is the largest 64-bit
// unsigned value. One more no longer fits an integer, so the JSON parser yields a floating-point
// number, and it is refused just as 1024.0 and 1e3 are, although those are whole.
const ArgCase kArgCases[] = {
    // Required strings.
    {"string_given", Reader::string, R"({"filename":"a.exe"})", "filename", R"(value:"a.exe")"},
    {"string_empty", Reader::string, R"({"filename":""})", "filename", R"(value:"")"},
    {"string_absent", Reader::string, R"({"other":"a"})", "filename",
     ARG_ERROR("filename", "missing required key")},
    {"string_null", Reader::string, R"({"filename":null})", "filename",
     ARG_ERROR("filename", "expected a string")},
    {"string_number", Reader::string, R"({"filename":5})", "filename",
     ARG_ERROR("filename", "expected a string")},
    {"string_key_case_matters", Reader::string, R"({"Filename":"a"})", "filename",
     ARG_ERROR("filename", "missing required key")},
    {"string_array_payload_has_no_keys", Reader::string, R"(["a.exe"])", "filename",
     ARG_ERROR("filename", "missing required key")},
    {"string_null_payload_has_no_keys", Reader::string, "null", "filename",
     ARG_ERROR("filename", "missing required key")},
    {"string_raw", Reader::string, nullptr, "filename", RAW_ERROR("filename")},
    // A string read in place refuses what the copying reader refuses.
    {"text_given", Reader::text, R"({"data":"QUJD"})", "data", R"(value:"QUJD")"},
    {"text_absent", Reader::text, R"({"other":"a"})", "data", ARG_ERROR("data", "missing required key")},
    {"text_number", Reader::text, R"({"data":5})", "data", ARG_ERROR("data", "expected a string")},
    {"text_raw", Reader::text, nullptr, "data", RAW_ERROR("data")},
    // Optional strings.
    {"optional_string_given", Reader::optional_string, R"({"kind":"msi"})", "kind", R"(value:"msi")"},
    {"optional_string_absent", Reader::optional_string, "{}", "kind", "none"},
    {"optional_string_null", Reader::optional_string, R"({"kind":null})", "kind", "none"},
    {"optional_string_number", Reader::optional_string, R"({"kind":5})", "kind",
     ARG_ERROR("kind", "expected a string or null")},
    {"optional_string_array_payload", Reader::optional_string, "[1,2]", "kind", "none"},
    {"optional_string_raw", Reader::optional_string, nullptr, "kind", RAW_ERROR("kind")},
    // Optional numbers.
    {"number_integer", Reader::optional_number, R"({"width":800})", "width", "value:800.0"},
    {"number_negative_fraction", Reader::optional_number, R"({"width":-1.5})", "width", "value:-1.5"},
    {"number_exponent", Reader::optional_number, R"({"width":1e3})", "width", "value:1000.0"},
    {"number_absent", Reader::optional_number, "{}", "width", "none"},
    {"number_null", Reader::optional_number, R"({"width":null})", "width", "none"},
    {"number_string", Reader::optional_number, R"({"width":"800"})", "width",
     ARG_ERROR("width", "expected a number or null")},
    {"number_bool", Reader::optional_number, R"({"width":true})", "width",
     ARG_ERROR("width", "expected a number or null")},
    {"number_raw", Reader::optional_number, nullptr, "width", RAW_ERROR("width")},
    // Optional sizes.
    {"size_zero", Reader::optional_size, R"({"total":0})", "total", "value:0"},
    {"size_large", Reader::optional_size, R"({"total":18446744073709551615})", "total",
     "value:18446744073709551615"},
    {"size_absent", Reader::optional_size, "{}", "total", "none"},
    {"size_null", Reader::optional_size, R"({"total":null})", "total", "none"},
    {"size_negative", Reader::optional_size, R"({"total":-1})", "total",
     ARG_ERROR("total", "expected a non-negative integer")},
    {"size_fraction", Reader::optional_size, R"({"total":1024.5})", "total",
     ARG_ERROR("total", "expected a non-negative integer")},
    {"size_whole_fraction", Reader::optional_size, R"({"total":1024.0})", "total",
     ARG_ERROR("total", "expected a non-negative integer")},
    {"size_exponent", Reader::optional_size, R"({"total":1e3})", "total",
     ARG_ERROR("total", "expected a non-negative integer")},
    {"size_beyond_64_bits", Reader::optional_size, R"({"total":18446744073709551616})", "total",
     ARG_ERROR("total", "expected a non-negative integer")},
    {"size_string", Reader::optional_size, R"({"total":"10"})", "total",
     ARG_ERROR("total", "expected a non-negative integer")},
    {"size_raw", Reader::optional_size, nullptr, "total", RAW_ERROR("total")},
    // Required sizes.
    {"required_size_given", Reader::size, R"({"eventId":7})", "eventId", "value:7"},
    {"required_size_absent", Reader::size, "{}", "eventId", ARG_ERROR("eventId", "missing required key")},
    {"required_size_null", Reader::size, R"({"eventId":null})", "eventId",
     ARG_ERROR("eventId", "expected a non-negative integer")},
    // Any value.
    {"value_object", Reader::optional_value, R"({"payload":{"a":[1]}})", "payload", R"(value:{"a":[1]})"},
    {"value_null", Reader::optional_value, R"({"payload":null})", "payload", "none"},
    {"value_raw", Reader::optional_value, nullptr, "payload", RAW_ERROR("payload")},
};

class InvokeArgsTest : public testing::TestWithParam<ArgCase> {};

TEST_P(InvokeArgsTest, ReadsOrRefuses) {
  // The left side is a std::string, so the characters are compared and not the pointers.
  EXPECT_EQ(read(GetParam()), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(Readers, InvokeArgsTest, testing::ValuesIn(kArgCases),
                         [](const testing::TestParamInfo<ArgCase>& info) {
                           return std::string(info.param.name);
                         });

// Equal contents would not prove that nothing was copied, so the test compares the addresses of
// the characters as well as the lengths.
TEST(InvokeArgsTextTest, ViewsThePayloadsOwnCharacters) {
  InvokeRequest request;
  request.command = "velto_tovani_chunk";
  request.payload = nlohmann::json{{"data", std::string(100000, 'Q')}};
  auto text = args::text(request, "data");
  ASSERT_TRUE(text);
  // get_ref returns the string stored inside the JSON value. A plain get<std::string>() would make
  // a copy with its own address, and the pointer comparison below would fail.
  const auto& held = std::get<nlohmann::json>(request.payload).at("data").get_ref<const std::string&>();
  EXPECT_EQ(text->data(), held.data());
  EXPECT_EQ(text->size(), held.size());
}

// The table uses a single command name throughout, so it could not tell a fixed name in the
// message from the real one. A second command name does.
TEST(InvokeArgsErrorTest, NamesTheCommandOfTheRequest) {
  InvokeRequest request;
  request.command = "tts_speak";
  request.payload = nlohmann::json::object();
  EXPECT_EQ(args::string(request, "text").error(),
            "invalid args `text` for command `tts_speak`: missing required key");
}

}  // namespace
}  // namespace webshell
