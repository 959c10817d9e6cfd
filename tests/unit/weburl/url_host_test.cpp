// The host parser and its parts: domains through IDNA, IPv4 in all its number forms, IPv6,
// opaque hosts.
#include <gtest/gtest.h>

#include <string>

#include "weburl/host.h"
#include "weburl/punycode.h"

namespace weburl {
namespace {

// The rows call parse_host directly, with no URL around the host. Each name becomes part of a test
// name, so it must be unique within the table and use letters, digits and underscores.
struct HostCase {
  const char* name;
  std::string input;
  bool is_opaque;
  // nullopt is a refused host, which is not the same as "": an empty opaque host is valid, an
  // empty domain is not.
  std::optional<std::string> host;
};

class ParseHostTest : public testing::TestWithParam<HostCase> {};

TEST_P(ParseHostTest, GivesTheSerializedHostOrFailure) {
  EXPECT_EQ(parse_host(GetParam().input, GetParam().is_opaque), GetParam().host);
}

// Some literals are split because a hex escape takes in every hex digit that follows, so the "c"
// after "\xBC" would join it. A domain is percent-decoded before it is checked: "a%2Eb" becomes
// "a.b", while "a%25b" becomes "a%b" and fails on the "%". In "0x7f.1" the last part fills the
// three low bytes, which gives 127.0.0.1. "xn--ab.09" fails because its last label counts as a
// number, so the whole host would have to be an IPv4 address.
const HostCase kHosts[] = {
    {"domain_lowercased", "App.Velto.IR", false, "app.velto.ir"},
    {"opaque_keeps_case", "App.Velto.IR", true, "App.Velto.IR"},
    {"domain_percent_decoded", "a%2Eb", false, "a.b"},
    {"opaque_keeps_percent", "a%2Eb", true, "a%2Eb"},
    {"domain_idna",
     "b\xC3\xBC"
     "cher.de",
     false, "xn--bcher-kva.de"},
    {"opaque_encodes_non_ascii",
     "b\xC3\xBC"
     "cher.de",
     true, "b%C3%BCcher.de"},
    {"ipv4_in_domain", "0x7f.1", false, "127.0.0.1"},
    {"ipv4_not_in_opaque", "0x7f.1", true, "0x7f.1"},
    {"ipv6_in_domain", "[0:0::1]", false, "[::1]"},
    {"ipv6_in_opaque", "[0:0::1]", true, "[::1]"},
    {"bracket_unclosed", "[::1", false, std::nullopt},
    {"bracket_only", "[", true, std::nullopt},
    {"empty_opaque", "", true, ""},
    {"empty_domain_fails", "", false, std::nullopt},
    {"percent_in_domain_fails", "a%25b", false, std::nullopt},
    {"percent_in_opaque", "a%b", true, "a%b"},
    {"c0_control_in_domain_fails", "a%01b", false, std::nullopt},
    {"c0_control_in_opaque_encoded",
     "a\x01"
     "b",
     true, "a%01b"},
    {"delete_in_domain_fails",
     "a\x7F"
     "b",
     false, std::nullopt},
    {"ignored_code_points_only", "\xC2\xAD", false, std::nullopt},
    {"joiner_without_context",
     "a\xE2\x80\x8D"
     "b",
     false, std::nullopt},
    {"right_to_left_label", "\xD7\x90\xD7\x91.com", false, "xn--4dbc.com"},
    {"mixed_direction_label", "a\xD7\x90.com", false, std::nullopt},
    // An ASCII domain is lowercased and kept even where its "xn--" labels are no valid
    // Punycode, or decode to what ToASCII refuses.
    {"ascii_empty_punycode", "xn--", false, "xn--"},
    {"ascii_bad_punycode", "xn--ab!", false, "xn--ab!"},
    {"ascii_punycode_label_lowercased", "a.b.c.XN--pokxncvks", false, "a.b.c.xn--pokxncvks"},
    {"ascii_punycode_of_mapped_code_points", "XN--8I7CAA.example", false, "xn--8i7caa.example"},
    {"ascii_punycode_of_mixed_direction", "xn--ab-j1t", false, "xn--ab-j1t"},
    {"ascii_still_checks_forbidden", "xn--a%7F", false, std::nullopt},
    {"ascii_still_ends_in_a_number", "xn--ab.0x1g", false, "xn--ab.0x1g"},
    {"ascii_bad_number_at_end", "xn--ab.09", false, std::nullopt},
    // Through IDNA (a non-ASCII label), the options the standard sets: no STD3 rules, no
    // hyphen checks.
    {"idna_allows_underscore", "\xC3\xBC_x.de", false, "xn--_x-wka.de"},
    {"idna_allows_asterisk", "\xC3\xBC*.de", false, "xn--*-dha.de"},
    {"idna_allows_leading_hyphen", "-\xC3\xBC.de", false, "xn----eha.de"},
    {"idna_allows_trailing_hyphen", "\xC3\xBC-.de", false, "xn----dha.de"},
    {"idna_allows_hyphens_3_4",
     "\xC3\xBC"
     "a--b.de",
     false, "xn--a--b-zra.de"},
    {"idna_forbidden_after_mapping", "\xC3\xBC<.de", false, std::nullopt},
    {"hyphens_allowed", "-a--b-", false, "-a--b-"},
    {"long_label_allowed", std::string(70, 'a') + ".com", false, std::string(70, 'a') + ".com"},
    {"long_non_ascii_label_allowed", std::string(70, 'a') + "\xC3\xBC", false,
     "xn--" + std::string(70, 'a') + "-tih"},
};

// The lambda ends the test's name with the row's name, so a failure points to its row and not to
// an index.
INSTANTIATE_TEST_SUITE_P(Table, ParseHostTest, testing::ValuesIn(kHosts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ForbiddenCodePointTest, EachOneFailsDomainsAndOpaqueHostsAsTheSetsSay) {
  // Forbidden host code points fail both kinds; the domain set adds C0 controls, "%" and DEL.
  const std::string host_forbidden("\0\t\n\r #/:<>?@[\\]^|", 17);
  // The set starts with a NUL, hence the explicit length of 17 above. Without it the constructor
  // would stop at the first byte and this loop would run zero times.
  for (char c : host_forbidden) {
    // The leading "a" keeps "[" from opening an IPv6 address, so the refusal comes from the code
    // point itself. Appending a char also keeps the NUL inside the string.
    const std::string input = std::string("a") + c + "b";
    EXPECT_TRUE(is_forbidden_host_code_point(static_cast<unsigned char>(c))) << int(c);
    EXPECT_FALSE(parse_host(input, true)) << int(c);
    EXPECT_FALSE(parse_host(input, false)) << int(c);
  }
  for (char c : std::string("\x01\x1F%\x7F")) {
    // Just the two predicates are asked here. The kHosts rows show the effect on parsing: a raw
    // 0x01 in an opaque host is encoded to "%01", while "a%01b" as a domain is refused.
    EXPECT_FALSE(is_forbidden_host_code_point(static_cast<unsigned char>(c))) << int(c);
    EXPECT_TRUE(is_forbidden_domain_code_point(static_cast<unsigned char>(c))) << int(c);
  }
  for (char c : std::string("!$&'()*+,;=_`{}~-")) {
    EXPECT_FALSE(is_forbidden_domain_code_point(static_cast<unsigned char>(c))) << c;
    // Passing the predicate is not enough, the whole parse must succeed too: names such as "a_b"
    // or "a*b" are accepted although DNS host names would not use them.
    EXPECT_TRUE(parse_host(std::string("a") + c + "b", false)) << c;
  }
}

struct Ipv4Case {
  const char* input;
  std::optional<std::uint32_t> address;
};

class Ipv4Test : public testing::TestWithParam<Ipv4Case> {};

TEST_P(Ipv4Test, ParsesEveryNumberForm) {
  EXPECT_EQ(parse_ipv4(GetParam().input), GetParam().address);
}

// The last part fills the bytes the others leave. In "127.1" it has 24 bits, so "1.16777216"
// (2^24) is one too many, as are 65536 after two parts and 256 after three. A leading "0" means
// octal: 0177 is 127, "08" has a digit that is not octal, and 040000000000 is 4 * 8^10 = 2^32,
// just past the range. A bare "0x" counts as 0. One trailing dot is dropped, a second one leaves
// an empty part and fails.
const Ipv4Case kIpv4[] = {
    {"127.0.0.1", 0x7F000001},
    {"0x7f.1", 0x7F000001},
    {"127.1", 0x7F000001},
    {"2130706433", 0x7F000001},
    {"0177.0.0.01", 0x7F000001},
    {"0x7F000001", 0x7F000001},
    {"0X7F.0X0.0X0.0X1", 0x7F000001},
    {"1.2.3.4.", 0x01020304},
    {"0x", 0},
    {"0", 0},
    {"00", 0},
    {"4294967295", 0xFFFFFFFF},
    {"4294967296", std::nullopt},
    {"0x100000000", std::nullopt},
    {"040000000000", std::nullopt},
    {"1.16777216", std::nullopt},
    {"1.2.65536", std::nullopt},
    {"1.2.3.256", std::nullopt},
    {"256.1", std::nullopt},
    {"1.2.3.4.5", std::nullopt},
    {"1..2", std::nullopt},
    {"", std::nullopt},
    {".", std::nullopt},
    {"08", std::nullopt},
    {"0xg", std::nullopt},
    {"1.2.3.4..", std::nullopt},
    {"99999999999999999999", std::nullopt},
};

// With no name function the tests are numbered by row, so a row inserted in the middle renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P(Table, Ipv4Test, testing::ValuesIn(kIpv4));

// This plain test does not use the fixture class above. The instantiated tests run as
// "Table/Ipv4Test", so the two suites do not clash.
TEST(Ipv4Test, SerializesDottedDecimal) {
  EXPECT_EQ(serialize_ipv4(0), "0.0.0.0");
  // The bytes are written from the highest down: C0 is 192, A8 is 168, then 00 and 01.
  EXPECT_EQ(serialize_ipv4(0xC0A80001), "192.168.0.1");
  EXPECT_EQ(serialize_ipv4(0xFFFFFFFF), "255.255.255.255");
}

struct EndsInNumberCase {
  const char* input;
  bool result;
};

class EndsInANumberTest : public testing::TestWithParam<EndsInNumberCase> {};

// The answer says whether a host must be an IPv4 address, not whether it is a valid one: "foo.09"
// gives true here, and parse_ipv4 refuses "08" for a similar digit.
TEST_P(EndsInANumberTest, LooksOnlyAtTheLastLabel) {
  EXPECT_EQ(ends_in_a_number(GetParam().input), GetParam().result);
}

// A last label of digits alone counts, octal or not, and so does "0x" with zero or more hex
// digits. One trailing dot is ignored, so "foo.1." looks at "1", whereas "foo.." is left with an
// empty last label and gives false.
const EndsInNumberCase kEndsInNumber[] = {
    {"1.2.3.4", true}, {"foo.09", true}, {"foo.0x", true},   {"foo.0x1f", true}, {"foo.1.", true},
    {"foo", false},    {"1.foo", false}, {"foo.0xg", false}, {"", false},        {".", false},
    {"foo..", false},  {"a.b1", false},  {"1a", false},
};

INSTANTIATE_TEST_SUITE_P(Table, EndsInANumberTest, testing::ValuesIn(kEndsInNumber));

struct Ipv6Case {
  const char* input;
  // The text after a round trip through parse_ipv6 and serialize_ipv6, often not the input: hex is
  // lowercased and zeros are compressed.
  std::optional<std::string> serialized;
};

class Ipv6Test : public testing::TestWithParam<Ipv6Case> {};

TEST_P(Ipv6Test, ParsesAndCompresses) {
  const auto address = parse_ipv6(GetParam().input);
  // Both sides must agree on success before either is dereferenced. After this check, a parsed
  // address means that the row has a text to compare with.
  ASSERT_EQ(address.has_value(), GetParam().serialized.has_value());
  if (address) {
    EXPECT_EQ(serialize_ipv6(*address), *GetParam().serialized);
  }
}

const Ipv6Case kIpv6[] = {
    {"::", "::"},
    {"::1", "::1"},
    {"1::", "1::"},
    {"1:0:0:0:0:0:0:0", "1::"},
    {"0:0:0:0:0:0:0:0", "::"},
    {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},
    {"1:0:0:2:0:0:3:4", "1::2:0:0:3:4"},
    {"1:2:3:4:5:6:7:0", "1:2:3:4:5:6:7:0"},
    {"1:0:3:4:5:6:7:8", "1:0:3:4:5:6:7:8"},
    {"ABCD:EF01::", "abcd:ef01::"},
    {"::ffff:1.2.3.4", "::ffff:102:304"},
    {"1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:102:304"},
    {"::0.0.0.0", "::"},
    {"1:2:3:4:5:6:7:1.2.3.4", std::nullopt},
    {"::1.2.3.04", std::nullopt},
    {"::1.2.3.4x", std::nullopt},
    {"::1.2.3.4:5", std::nullopt},
    {"::1.2..4", std::nullopt},
    {":::", std::nullopt},
    {"1:::2", std::nullopt},
    {"1:2:3:4:5:6:7:8:9", std::nullopt},
    {"1:2:3:4:5:6:7:8::", std::nullopt},
    {"::1:2:3:4:5:6:7:8", std::nullopt},
    {"1:2", std::nullopt},
    {"12345::", std::nullopt},
    {"g::", std::nullopt},
    {"", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Table, Ipv6Test, testing::ValuesIn(kIpv6));

// Domains that only a current Unicode version's UTS #46 data converts right, and the
// validity criteria (NFC, marks, status, joiners, bidi) on labels written and decoded.
struct Uts46Case {
  const char* name;
  std::string domain;
  std::optional<std::string> ascii;
};

class Uts46Test : public testing::TestWithParam<Uts46Case> {};

TEST_P(Uts46Test, ConvertsOrRefuses) {
  // Calls the conversion itself and not parse_host, so a refusal comes from there and not from
  // another step of the host parser.
  EXPECT_EQ(domain_to_ascii(GetParam().domain), GetParam().ascii);
}

// Many rows carry a label "\xC3\xBC" (U+00FC, "xn--tda") just to make the domain non-ASCII. An
// all-ASCII domain keeps its "xn--" labels unchecked, so without it "xn--a" would pass. In the
// last row "xn--4db" decodes to a Hebrew letter, which puts the whole domain under the bidi rule,
// and "1a" then fails because it starts with a digit.
const Uts46Case kUts46[] = {
    // Mapping and status of a current Unicode version.
    {"capital_sharp_s_maps_to_sharp_s", "FA\xE1\xBA\x9E.de", "xn--fa-hia.de"},
    {"georgian_asomtavruli_maps_to_nuskhuri", "\xE1\x82\xA0", "xn--rkj"},
    {"georgian_mtavruli_maps_to_mkhedruli", "\xE1\xB2\x90", "xn--lod"},
    {"cyrillic_palochka_maps_to_small", "\xD3\x80", "xn--s5a"},
    {"cyrillic_capital_tje_maps_to_small", "\xE1\xB2\x89", "xn--d4f"},
    {"mongolian_vowel_separator_ignored", "\xC3\xBC\xE1\xA0\x8E", "xn--tda"},
    {"tulu_tigalari_letter_valid", "\xF0\x91\x8E\x80", "xn--pq1d"},
    {"kirat_rai_letter_valid", "\xF0\x96\xB5\x80", "xn--5h0f"},
    {"deviation_kept", "fa\xC3\x9F.de", "xn--fa-hia.de"},
    {"disallowed_refused", "\xC3\xBC\xE2\x92\x88", std::nullopt},
    {"private_use_refused", "\xC3\xBC\xEE\x80\x80", std::nullopt},
    // Punycode labels in a domain that goes through UTS #46.
    {"punycode_label_kept", "\xC3\xBC.xn--tda", "xn--tda.xn--tda"},
    {"punycode_label_uppercase", "\xC3\xBC.XN--TDA", "xn--tda.xn--tda"},
    {"punycode_invalid", "\xC3\xBC.xn--a", std::nullopt},
    {"punycode_empty", "\xC3\xBC.xn--", std::nullopt},
    {"punycode_of_ascii", "\xC3\xBC.xn--ab-", std::nullopt},
    {"punycode_not_nfc", "\xC3\xBC.xn--u-ccb", std::nullopt},
    {"punycode_of_disallowed", "\xC3\xBC.xn--zn7c", std::nullopt},
    {"punycode_with_non_ascii", "xn--te\xC5\xA1la", std::nullopt},
    // A label may not start with a combining mark.
    {"leading_mark",
     "\xC3\xBC.\xCC\x80"
     "a",
     std::nullopt},
    {"mark_after_letter", "a\xCC\x80", "xn--0ca"},
    // ContextJ: a joiner after a virama; ZWNJ between joining letters.
    {"zwnj_after_virama",
     "a\xE0\xA5\x8D\xE2\x80\x8C"
     "b",
     "xn--ab-fsf604u"},
    {"zwj_after_virama",
     "a\xE0\xA5\x8D\xE2\x80\x8D"
     "b",
     "xn--ab-fsf014u"},
    {"zwnj_between_joining_letters", "\xD9\x86\xD8\xA7\xD9\x85\xD9\x87\xE2\x80\x8C\xD8\xA7\xDB\x8C",
     "xn--mgba3gch31f060k"},
    {"zwnj_without_context",
     "\xC3\xBC\xE2\x80\x8C"
     "b",
     std::nullopt},
    {"zwnj_after_non_joining", "\xD8\xA7\xE2\x80\x8C\xD8\xA7", std::nullopt},
    {"zwj_without_virama", "\xC3\xBC.\xE2\x80\x8D", std::nullopt},
    // The bidi rule holds for every label of a domain with a right-to-left label.
    {"rtl_label", "\xD9\x8A.", "xn--mhb."},
    {"rtl_then_ltr_label", "\xD9\x8A.a", "xn--mhb.a"},
    {"rtl_label_with_l",
     "\xD9\x8A"
     "a",
     std::nullopt},
    {"rtl_label_ends_in_nsm", "\xD7\x90\xCC\x88", "xn--ssa73l"},
    {"rtl_label_ends_in_on", "\xD7\x90!", std::nullopt},
    {"rtl_label_with_en_and_an",
     "\xD8\xA7"
     "1\xD9\xA1",
     std::nullopt},
    {"rtl_label_starts_with_an", "\xD9\xA1\xD8\xA7", std::nullopt},
    {"digit_label_in_bidi_domain", "1.\xD9\x8A", std::nullopt},
    {"ltr_label_ends_in_on_in_bidi_domain", "\xC3\xA0!.\xD7\x90", std::nullopt},
    {"ltr_label_ends_in_on_without_rtl", "\xC3\xA0!", "xn--!-rfa"},
    {"rtl_label_decoded_from_punycode", "\xC3\xBC.xn--4db.1a", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Table, Uts46Test, testing::ValuesIn(kUts46),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PunycodeTest, EncodesAndDecodesTheSamples) {
  // Arabic and Chinese samples of the Punycode definition, and a mixed label.
  const std::u32string arabic =
      U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631\u0628\u064A"
      U"\u061F";
  const std::u32string chinese = U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587";
  // ASCII code points are copied first and closed with "-", then come the digits for the rest:
  // "bcher", "-", "kva". The other two samples have no ASCII, hence no delimiter.
  const std::u32string mixed = U"b\u00FCcher";
  const std::pair<std::u32string, std::string> samples[] = {
      {arabic, "egbpdaj6bu4bxfgehfvwxn"}, {chinese, "ihqwcrb4cv8a8dqg056pqjye"}, {mixed, "bcher-kva"}};
  for (const auto& [text, encoded] : samples) {
    EXPECT_EQ(punycode_encode(text), encoded);
    // Checks the way back as well, so a matching mistake in one direction cannot hide. The encoder
    // and decoder work on the bare label, without "xn--".
    EXPECT_EQ(punycode_decode(encoded), text) << encoded;
  }
  // A delimiter in first place, a byte that is no digit, a number cut short and one past the
  // last code point are all refused.
  for (const char* bad : {"-abc", "ab!", "bcher-kv9", "99999999999"}) {
    // The digit "9" has the value 35 and a number ends at a digit below a threshold of at most 26,
    // so "9" never ends one. "bcher-kv9" therefore runs out of input where "bcher-kva" ends.
    EXPECT_FALSE(punycode_decode(bad)) << bad;
  }
}

TEST(DomainToAsciiTest, IgnoresOnlyTheLengthAndHyphenErrors) {
  // Labels and names over the DNS limits pass when nothing else is wrong.
  const std::string long_name = std::string(64, 'a') + "." + std::string(200, 'b') + ".\xC3\xBC";
  const auto ascii = domain_to_ascii(long_name);
  ASSERT_TRUE(ascii);
  // The tail is eight bytes long. The last label is non-ASCII so that the name, with labels of 64
  // and 200 letters, takes the path through IDNA and not the one for ASCII domains.
  EXPECT_EQ(ascii->substr(ascii->size() - 8), ".xn--tda");
  EXPECT_EQ(domain_to_ascii("xn--bcher-kva.-de-"), "xn--bcher-kva.-de-");
  // The empty label in the middle is kept as it is.
  EXPECT_EQ(domain_to_ascii("\xC3\xBC..x"), "xn--tda..x");
  // U+FFFD is refused, and so a domain with ill-formed UTF-8, which is read as that code point,
  // cannot parse.
  EXPECT_FALSE(domain_to_ascii("\xEF\xBF\xBD"));
  // The first label alone is fine, since "a" and the accent compose to one letter. The second
  // starts with the accent, and the dot keeps it from joining the label before.
  EXPECT_FALSE(
      domain_to_ascii("a\xCC\x81.\xCC\x81"
                      "b"));
}

}  // namespace
}  // namespace weburl
