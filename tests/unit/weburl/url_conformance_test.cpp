// Runs the conformance tables in url_testdata.json and url_setters_data.json (the public test
// data's shape, cases written for this library) through the parser and the setters.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "weburl/url.h"
#include "weburl/url_parsers.h"

namespace weburl {
namespace {

// A file that cannot be opened gives a null value, over which the loops below run zero times; the
// two fixture tests turn that into a visible failure. Malformed JSON throws from parse instead.
nlohmann::json load_fixture(const char* name) {
  std::ifstream file(std::string(VELTO_SOURCE_DIR) + "/tests/unit/weburl/" + name);
  if (!file) return nlohmann::json();
  return nlohmann::json::parse(file);
}

// A readable test name: the case's index, then its input's letters and digits.
std::string case_name(std::size_t index, const std::string& input) {
  // The index keeps names unique, as different inputs can shrink to the same text: "a/b" and "a?b"
  // both become "a_b".
  std::string name = std::to_string(index) + "_";
  for (char c : input) {
    // Checked before each append, so a name ends at 49 characters at most.
    if (name.size() > 48) break;
    // Plain ASCII ranges do not depend on the locale and accept negative char values; each byte of
    // a non-ASCII character becomes one underscore.
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name += alnum ? c : '_';
  }
  return name;
}

std::string getter(const Url& url, const std::string& name) {
  if (name == "href") return url.href();
  if (name == "origin") return url.origin();
  if (name == "protocol") return url.protocol();
  if (name == "username") return url.username();
  if (name == "password") return url.password();
  if (name == "host") return url.host();
  if (name == "hostname") return url.hostname();
  if (name == "port") return url.port();
  if (name == "pathname") return url.pathname();
  if (name == "search") return url.search();
  if (name == "hash") return url.hash();
  // Records a failure without stopping, so a misspelt field in the data is reported even where the
  // expected value is an empty string.
  ADD_FAILURE() << "unknown getter " << name;
  return {};
}

// Must stay in step with getter. The parse test looks only for these names, so a field missing
// here would go unchecked.
constexpr const char* kGetters[] = {"href",     "origin", "protocol", "username", "password", "host",
                                    "hostname", "port",   "pathname", "search",   "hash"};

struct ParseCase {
  std::string name;
  nlohmann::json data;
};
// gtest finds this by argument-dependent lookup and prints the case's JSON when a test fails.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.data.dump();
}

std::vector<ParseCase> parse_cases() {
  std::vector<ParseCase> cases;
  const auto data = load_fixture("url_testdata.json");
  for (const auto& entry : data) {
    // Entries that are not objects are passed over and use up no index.
    if (!entry.is_object()) continue;
    cases.push_back({case_name(cases.size(), entry.at("input").get<std::string>()), entry});
  }
  return cases;
}

class UrlConformanceTest : public testing::TestWithParam<ParseCase> {};

TEST_P(UrlConformanceTest, ParsesAsExpected) {
  const auto& data = GetParam().data;
  const auto input = data.at("input").get<std::string>();
  // Holds the parsed base for the whole test, because the calls below take a pointer to it, or
  // null when the row has no base.
  std::optional<Url> base;
  if (!data.at("base").is_null()) {
    base = parse(data.at("base").get<std::string>());
    ASSERT_TRUE(base) << "base does not parse";
  }
  const auto url = parse(input, base ? &*base : nullptr);
  // can_parse must agree with parse for inputs that fail as well, so this stands before the early
  // return.
  EXPECT_EQ(can_parse(input, base ? &*base : nullptr), url.has_value());
  // Rows without a "failure" field are expected to parse.
  if (data.value("failure", false)) {
    EXPECT_FALSE(url) << "parsed to " << url->href();
    return;
  }
  ASSERT_TRUE(url) << "failed to parse";
  for (const char* name : kGetters) {
    // A row may leave fields out, and only those it gives are compared.
    if (data.contains(name)) {
      EXPECT_EQ(getter(*url, name), data.at(name).get<std::string>()) << name;
    }
  }
  // Where the shortcut for common forms takes the input, it gives the state machine's record.
  if (const auto common = parse_common_form(input, base ? &*base : nullptr)) {
    // The shortcut may decline an input by returning nothing, which is no failure. Whole records
    // are compared, not just the serialized text.
    EXPECT_EQ(*common, *url) << common->href();
  }
  EXPECT_EQ(parse_with_state_machine(input, base ? &*base : nullptr), url);
  // The serialization parses again to itself.
  const auto again = parse(url->href());
  ASSERT_TRUE(again) << "href does not parse again: " << url->href();
  EXPECT_EQ(again->href(), url->href());
}

INSTANTIATE_TEST_SUITE_P(Table, UrlConformanceTest, testing::ValuesIn(parse_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(UrlConformanceFixture, IsPresentAndLarge) {
  // Guards against the table silently not loading, which would run no cases at all.
  EXPECT_GE(parse_cases().size(), 250u);
}

struct SetterCase {
  std::string name;
  std::string setter;
  nlohmann::json data;
};
void PrintTo(const SetterCase& c, std::ostream* os) {
  *os << c.setter << " " << c.data.dump();
}

// Flattens an object of setter name to list of cases. The index runs on across setters, and values
// that are not arrays are skipped.
std::vector<SetterCase> setter_cases() {
  std::vector<SetterCase> cases;
  const auto data = load_fixture("url_setters_data.json");
  if (!data.is_object()) return cases;
  for (const auto& [setter, entries] : data.items()) {
    if (!entries.is_array()) continue;
    for (const auto& entry : entries) {
      cases.push_back(
          {setter + "_" + case_name(cases.size(), entry.at("new_value").get<std::string>()), setter, entry});
    }
  }
  return cases;
}

// Each branch returns the setter's void result, so the failure at the end is reached only by an
// unknown name.
void apply_setter(Url& url, const std::string& setter, const std::string& value) {
  if (setter == "protocol") return url.set_protocol(value);
  if (setter == "username") return url.set_username(value);
  if (setter == "password") return url.set_password(value);
  if (setter == "host") return url.set_host(value);
  if (setter == "hostname") return url.set_hostname(value);
  if (setter == "port") return url.set_port(value);
  if (setter == "pathname") return url.set_pathname(value);
  if (setter == "search") return url.set_search(value);
  if (setter == "hash") return url.set_hash(value);
  ADD_FAILURE() << "unknown setter " << setter;
}

class UrlSetterConformanceTest : public testing::TestWithParam<SetterCase> {};

TEST_P(UrlSetterConformanceTest, SetsAsExpected) {
  const auto& [name, setter, data] = GetParam();
  auto url = parse(data.at("href").get<std::string>());
  ASSERT_TRUE(url) << "start href does not parse";
  // apply_setter reports nothing back, so a value that the setter refuses shows only in the
  // expected fields.
  apply_setter(*url, setter, data.at("new_value").get<std::string>());
  // Goes through the names the row gives; one that getter does not know fails there.
  for (const auto& [getter_name, expected] : data.at("expected").items()) {
    EXPECT_EQ(getter(*url, getter_name), expected.get<std::string>()) << getter_name;
  }
  // Whatever the setter did, the URL must still serialize to text that parses back to the same
  // href.
  const auto again = parse(url->href());
  ASSERT_TRUE(again) << "href does not parse again: " << url->href();
  EXPECT_EQ(again->href(), url->href());
}

INSTANTIATE_TEST_SUITE_P(Table, UrlSetterConformanceTest, testing::ValuesIn(setter_cases()),
                         [](const auto& info) { return info.param.name; });

// Comparing whole sets catches a setter without cases as well as an unexpected key, and also a
// fixture that did not load.
TEST(UrlSetterConformanceFixture, IsPresentAndCoversEverySetter) {
  std::set<std::string> setters;
  for (const auto& c : setter_cases()) setters.insert(c.setter);
  EXPECT_EQ(setters, (std::set<std::string>{"protocol", "username", "password", "host", "hostname", "port",
                                            "pathname", "search", "hash"}));
}

}  // namespace
}  // namespace weburl
