// The percent-encode sets and percent-decoding.
#include <gtest/gtest.h>

#include <string>

#include "weburl/percent_encode.h"

namespace weburl {
namespace {

// For each set: ASCII code points it must encode, and neighbours it must leave alone, chosen
// where two sets differ.
struct SetCase {
  const char* name;
  PercentEncodeSet set;
  // A std::string and not a char pointer, because the c0_control row holds a NUL as its first
  // byte.
  std::string encoded;
  std::string kept;
};

class PercentEncodeSetTest : public testing::TestWithParam<SetCase> {};

TEST_P(PercentEncodeSetTest, EncodesItsMembersOnly) {
  for (char c : GetParam().encoded) {
    EXPECT_TRUE(in_percent_encode_set(static_cast<unsigned char>(c), GetParam().set))
        << "0x" << std::hex << int(c);
  }
  for (char c : GetParam().kept) {
    // The rows leave "%" out of the sets up to userinfo, so text that is already escaped is not
    // escaped twice by them. The component and form sets do encode it.
    EXPECT_FALSE(in_percent_encode_set(static_cast<unsigned char>(c), GetParam().set)) << c;
  }
  // Every non-ASCII code point is in every set.
  EXPECT_EQ(utf8_percent_encode("\xC3\xA9\xF0\x9F\x98\x80", GetParam().set), "%C3%A9%F0%9F%98%80");
  EXPECT_EQ(utf8_percent_encode("az09", GetParam().set), "az09");
}

// Neighbouring rows pin the differences: "'" is kept by query and encoded by special_query, and
// "/:;=@" is kept by path and encoded by userinfo.
const SetCase kSets[] = {
    {"c0_control", PercentEncodeSet::c0_control, std::string("\0\x01\x1F\x7F", 4), " \"#<>`'?{}^%~"},
    {"fragment", PercentEncodeSet::fragment, " \"<>`\x01\x7F", "#'?{}^|%~"},
    {"query", PercentEncodeSet::query, " \"#<>\x01", "'`?{}^|%~"},
    {"special_query", PercentEncodeSet::special_query, " \"#<>'", "`?{}^|%~"},
    {"path", PercentEncodeSet::path, " \"#<>?^`{}", "'|%/:;=@[]$&+,!~"},
    {"userinfo", PercentEncodeSet::userinfo, " \"#<>?^`{}/:;=@[\\]|", "'%$&+,!()~*-._"},
    {"component", PercentEncodeSet::component, "/:;=@[\\]|$%&+,", "'!()~*-._"},
    {"form", PercentEncodeSet::application_x_www_form_urlencoded, "/:;=@$%&+,!'()~", "*-._"},
};

INSTANTIATE_TEST_SUITE_P(Table, PercentEncodeSetTest, testing::ValuesIn(kSets),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PercentEncodeTest, UsesUppercaseHexAndAppends) {
  // Starts with text in place, so that a function that overwrote its output would fail.
  std::string out = "x=";
  utf8_percent_encode_append("a b\n", PercentEncodeSet::userinfo, out);
  EXPECT_EQ(out, "x=a%20b%0A");
}

struct DecodeCase {
  const char* input;
  // Needs a length of its own, since "%00" decodes to one NUL byte.
  std::string decoded;
};

class PercentDecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(PercentDecodeTest, DecodesOnlyCompleteEscapes) {
  EXPECT_EQ(percent_decode(GetParam().input), GetParam().decoded);
}

// A "%" without two hex digits after it is copied, and the scan goes on at the next byte. In
// "%4%41" the first "%" and the "4" stay and "%41" gives "A"; the resulting "%4A" is not decoded
// again. "+" is not turned into a space.
const DecodeCase kDecodes[] = {
    {"%41", "A"},    {"%4a%4A", "JJ"}, {"%c3%a9", "\xC3\xA9"}, {"%00", std::string(1, '\0')},
    {"%", "%"},      {"%4", "%4"},     {"a%4", "a%4"},         {"%zz", "%zz"},
    {"%%41", "%A"},  {"%4%41", "%4A"}, {"%g1", "%g1"},         {"", ""},
    {"%FF", "\xFF"}, {"a+b", "a+b"},
};

INSTANTIATE_TEST_SUITE_P(Table, PercentDecodeTest, testing::ValuesIn(kDecodes));

}  // namespace
}  // namespace weburl
