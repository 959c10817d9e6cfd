// Runs the case table in pattern_testdata.json: each entry compiles a pattern (from a
// constructor string or a dictionary), checks its component pattern strings, and matches inputs.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "weburl/url_pattern.h"

namespace weburl {
namespace {

using nlohmann::json;

// The index is the position in the JSON array, not in the filtered list, so a test name such as
// entry_12 leads straight to element 12 of the file, counted from zero.
struct Entry {
  std::size_t index = 0;
  json data;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Entry.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Entry& entry, std::ostream* os) {
  *os << entry.data["pattern"].dump();
}

std::vector<Entry> load_entries() {
  std::ifstream in(VELTO_SOURCE_DIR "/tests/unit/weburl/pattern_testdata.json");
  std::vector<Entry> entries;
  // A file that cannot be opened gives an empty list here, which PatternTable.IsPresent then
  // reports as a failure. Malformed JSON, in contrast, makes json::parse throw.
  if (!in) return entries;
  const json all = json::parse(in);
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Elements without a "pattern" key are skipped, including plain strings, for which contains()
    // is false. The tests can therefore read that key without checking.
    if (all[i].contains("pattern")) entries.push_back({i, all[i]});
  }
  return entries;
}

// The table is parsed once, on the first call, and then shared by the presence test and the
// parameterized suite.
const std::vector<Entry>& entries() {
  static const std::vector<Entry> loaded = load_entries();
  return loaded;
}

// An absent key leaves its member unset, which is not the same as an empty string. A key that is
// present must hold a string, otherwise get() throws.
UrlPatternInit init_from(const json& object) {
  UrlPatternInit init;
  const auto member = [&](const char* key, std::optional<std::string>& slot) {
    if (object.contains(key)) slot = object[key].get<std::string>();
  };
  member("protocol", init.protocol);
  member("username", init.username);
  member("password", init.password);
  member("hostname", init.hostname);
  member("port", init.port);
  member("pathname", init.pathname);
  member("search", init.search);
  member("hash", init.hash);
  member("baseURL", init.base_url);
  return init;
}

std::optional<std::string> optional_string(const json& object, const char* key) {
  if (!object.contains(key)) return std::nullopt;
  return object[key].get<std::string>();
}

// The hash is also the fallback for unlisted names, so names in the table must be spelled exactly.
// The reference points into the result, which has to outlive it.
const UrlPatternComponentResult& component_of(const UrlPatternResult& result, const std::string& name) {
  if (name == "protocol") return result.protocol;
  if (name == "username") return result.username;
  if (name == "password") return result.password;
  if (name == "hostname") return result.hostname;
  if (name == "port") return result.port;
  if (name == "pathname") return result.pathname;
  if (name == "search") return result.search;
  return result.hash;
}

const std::string& pattern_of(const UrlPattern& pattern, const std::string& name) {
  if (name == "protocol") return pattern.protocol();
  if (name == "username") return pattern.username();
  if (name == "password") return pattern.password();
  if (name == "hostname") return pattern.hostname();
  if (name == "port") return pattern.port();
  if (name == "pathname") return pattern.pathname();
  if (name == "search") return pattern.search();
  return pattern.hash();
}

class PatternTableTest : public testing::TestWithParam<Entry> {};

TEST(PatternTable, IsPresent) {
  EXPECT_GT(entries().size(), 100u);
}

TEST_P(PatternTableTest, CompilesAndMatches) {
  const json& e = GetParam().data;
  SCOPED_TRACE(e["pattern"].dump());
  UrlPatternOptions options;
  options.ignore_case = e.value("ignoreCase", false);
  // Kept in a named variable because the string_view handed to create() points into it. Only
  // constructor strings use it; a dictionary brings its own "baseURL" member.
  const std::optional<std::string> base = optional_string(e, "base");
  auto pattern =
      e["pattern"].is_string()
          ? UrlPattern::create(e["pattern"].get<std::string>(),
                               base ? std::optional<std::string_view>(*base) : std::nullopt, options)
          : UrlPattern::create(init_from(e["pattern"]), options);
  // An entry that must not compile ends here. The message reads the pattern only on failure, when
  // there is one.
  if (e.value("error", false)) {
    EXPECT_FALSE(pattern) << "compiled, hostname " << pattern->hostname() << " pathname "
                          << pattern->pathname();
    return;
  }
  ASSERT_TRUE(pattern) << pattern.error();
  // Only the components an entry lists are compared; the others go unchecked.
  if (e.contains("components")) {
    for (const auto& [name, expected] : e["components"].items()) {
      EXPECT_EQ(pattern_of(*pattern, name), expected.get<std::string>()) << name;
    }
  }
  if (!e.contains("cases")) return;
  for (const json& c : e["cases"]) {
    SCOPED_TRACE(c["input"].dump());
    std::optional<UrlPatternResult> result;
    bool tested = false;
    if (c["input"].is_string()) {
      const std::string input = c["input"].get<std::string>();
      const std::optional<std::string> input_base = optional_string(c, "base");
      const auto base_view = input_base ? std::optional<std::string_view>(*input_base) : std::nullopt;
      result = pattern->exec(input, base_view);
      tested = pattern->test(input, base_view);
    } else {
      const UrlPatternInit input = init_from(c["input"]);
      result = pattern->exec(input);
      tested = pattern->test(input);
    }
    // The two entry points must agree.
    EXPECT_EQ(tested, result.has_value());
    // A null "match" means the input must not match. The key has to be present in each case,
    // because operator[] on a const json object has undefined behavior for an absent key.
    if (c["match"].is_null()) {
      EXPECT_FALSE(result);
      continue;
    }
    // Ends the whole entry on failure, so its later cases do not run.
    ASSERT_TRUE(result);
    for (const auto& [name, expected] : c["match"].items()) {
      const UrlPatternComponentResult& got = component_of(*result, name);
      EXPECT_EQ(got.input, expected["input"].get<std::string>()) << name;
      // A null group is one that took no part in the match, as opposed to one that matched empty
      // text. Comparing whole maps also catches surplus or absent group names.
      std::map<std::string, std::optional<std::string>> groups;
      for (const auto& [group, value] : expected["groups"].items()) {
        groups[group] = value.is_null() ? std::nullopt : std::optional<std::string>(value.get<std::string>());
      }
      EXPECT_EQ(got.groups, groups) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PatternTable, PatternTableTest, testing::ValuesIn(entries()),
                         [](const auto& info) { return "entry_" + std::to_string(info.param.index); });

}  // namespace
}  // namespace weburl
