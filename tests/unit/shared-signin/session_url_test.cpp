/*
 * Checks how the address that opens a web session from a ticket is put together. One table covers
 * the percent-encoding of a query value, another the reduction of a full page address to a path on
 * the same origin. The last tests compare whole addresses, with the origin given or left to its
 * default; they pass in a finished path, so the reduction is tested apart from them.
 */
#include "url/session_url.h"

#include <gtest/gtest.h>
#include <velto/edition.h>

#include <string>

namespace shared_signin::url {
namespace {

struct EncodeCase {
  const char* label;
  std::string text;
  const char* encoded;
};

void PrintTo(const EncodeCase& c, std::ostream* os) {
  *os << c.label;
}

class PercentEncodeTest : public testing::TestWithParam<EncodeCase> {};

// The encoder works on bytes, not characters: the two bytes of an accented e become %C3%A9, with
// capital hex digits.
TEST_P(PercentEncodeTest, KeepsOnlyUnreservedBytes) {
  EXPECT_EQ(percent_encode_component(GetParam().text), GetParam().encoded);
}

// The control-byte row gives its length because the text starts with a NUL; without the 4 it would
// be empty.
const EncodeCase kEncodeCases[] = {
    {"unreserved_kept", "AZaz09-._~", "AZaz09-._~"},
    {"reserved", "+=&?#%/", "%2B%3D%26%3F%23%25%2F"},
    {"space", "a b", "a%20b"},
    {"e_acute", "\xc3\xa9", "%C3%A9"},
    {"control_and_high_bytes", std::string("\0\n\x7f\xff", 4), "%00%0A%7F%FF"},
    {"empty", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, PercentEncodeTest, testing::ValuesIn(kEncodeCases),
                         [](const auto& info) { return std::string(info.param.label); });

struct NextCase {
  const char* label;
  const char* address;
  const char* path;
};

void PrintTo(const NextCase& c, std::ostream* os) {
  *os << c.label;
}

class SafeNextPathTest : public testing::TestWithParam<NextCase> {};

TEST_P(SafeNextPathTest, ReducesToASameOriginPath) {
  const std::string path = safe_next_path(GetParam().address);
  EXPECT_EQ(path, GetParam().path);
  // A browser reads a path that starts with two slashes as the name of another host, so this must
  // hold for each row whatever path it expects.
  EXPECT_FALSE(path.starts_with("//"));
}

const NextCase kNextCases[] = {
    {"path_and_query", "https://app.example/app/typing?standalone=1", "/app/typing?standalone=1"},
    {"no_path", "https://app.example", "/"},
    {"no_path_with_query", "https://app.example?x=1", "/?x=1"},
    {"no_path_with_fragment", "https://app.example#top", "/#top"},
    {"double_slash_path", "https://app.example//other/x", "/other/x"},
    {"many_slashes", "https://app.example////evil.example/x", "/evil.example/x"},
    {"only_slashes", "https://app.example//", "/"},
    {"empty", "", "/"},
    {"white_space_only", " \t\n", "/"},
    {"trimmed", "  https://app.example/a?b#c \n", "/a?b#c"},
    {"relative_path", "/app/x", "/app/x"},
    {"protocol_relative", "//evil.example/x", "/evil.example/x"},
    {"query_only", "?q=1", "/?q=1"},
    {"host_only_text", "app.example", "/"},
    {"first_scheme_separator_only", "https://a.example/next?u=https://b.example/x",
     "/next?u=https://b.example/x"},
    {"fragment_before_path", "https://a.example#x/y", "/#x/y"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SafeNextPathTest, testing::ValuesIn(kNextCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The & inside the next path has to become %26; left bare, sv=2 would be read as a parameter of
// the session address itself.
TEST(SessionUrlTest, EncodesTicketAndNextOnTheGivenOrigin) {
  EXPECT_EQ(session_url("https://app.example", "t+k/=", "/app/typing?standalone=1&sv=2"),
            "https://app.example/api/sso/"
            "session?ticket=t%2Bk%2F%3D&next=%2Fapp%2Ftyping%3Fstandalone%3D1%26sv%3D2");
}

TEST(SessionUrlTest, DefaultsToTheWebOrigin) {
  EXPECT_EQ(session_url("abc", "/"),
            std::string(velto::edition::kWebOrigin) + "/api/sso/session?ticket=abc&next=%2F");
}

}  // namespace
}  // namespace shared_signin::url
