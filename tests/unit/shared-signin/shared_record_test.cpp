/*
 * Fixes the stored form of a shared sign-in record: which ids and tokens are allowed, the exact
 * JSON text written and the texts that are read back. One table runs through both create() and
 * parse_record(), which holds writer and reader to the same rules. Another test ties the record's
 * fixed parts to the size limit of the vault. The large parse table shows a reader that is strict
 * about version, types and repeated fields but ignores keys it does not know.
 */
#include "shared_record.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/utf8_text.h"
#include "signin_dir.h"
#include "vault.h"

namespace shared_signin {
namespace {

// It has to stay above the tables: they copy it, and kToken.substr(1), during start-up, and within
// one file such objects are initialised from top to bottom.
const std::string kToken = "abcdefghijklmnop";  // 16 bytes, the shortest valid token

struct CreateCase {
  const char* label;
  std::string user_id;
  std::string token;
  // Expected of both create() and parse_record(); a row on which the two disagree fails.
  bool valid;
};

void PrintTo(const CreateCase& c, std::ostream* os) {
  *os << c.label;
}

class CreateRecordTest : public testing::TestWithParam<CreateCase> {};

// The stored text is glued together without escaping, so ids and tokens in the table must not hold
// a double quote or a backslash. Such a row would break the JSON and be refused for that, not for
// the rule it is meant to test.
TEST_P(CreateRecordTest, AppliesTheIdAndTokenRules) {
  const auto& param = GetParam();
  const auto record = SharedRecord::create(param.user_id, param.token);
  EXPECT_EQ(record.has_value(), param.valid);
  // The reader applies the same rules to stored texts.
  const std::string stored =
      R"({"v":1,"user_id":")" + param.user_id + R"(","refresh_token":")" + param.token + "\"}";
  EXPECT_EQ(parse_record(stored).has_value(), param.valid) << stored;
}

// Ids are 1 to 64 bytes of ASCII letters, digits, "_" and "-". Tokens are 16 to 4096 bytes and may
// also hold + / = . and ~. Lengths are tested on both sides of each limit. The rows with a bad
// character in the token are 17 bytes long, so their length cannot be the reason for the refusal.
const CreateCase kCreateCases[] = {
    {"id_64_bytes", std::string(64, 'a'), kToken, true},
    {"id_65_bytes", std::string(65, 'a'), kToken, false},
    {"id_empty", "", kToken, false},
    {"id_all_allowed", "AZaz09_-", kToken, true},
    {"id_with_dot", "user.1", kToken, false},
    {"id_non_ascii_letter", "us\xc3\xa9r", kToken, false},
    {"id_with_space", "user 1", kToken, false},
    {"token_16_bytes", "u1", kToken, true},
    {"token_15_bytes", "u1", kToken.substr(1), false},
    {"token_4096_bytes", "u1", std::string(4096, 'T'), true},
    {"token_4097_bytes", "u1", std::string(4097, 'T'), false},
    {"token_all_allowed", "u1", "AZaz09+/=._~-xyz", true},
    {"token_with_space", "u1", "abcdefgh ijklmnop", false},
    {"token_with_percent", "u1", "abcdefgh%ijklmnop", false},
    {"token_with_quote", "u1", "abcdefgh'ijklmnop", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, CreateRecordTest, testing::ValuesIn(kCreateCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The stamp is bracketed by two readings of the same clock, as its exact value cannot be known.
// The test assumes that the clock is not set back in between.
TEST(SharedRecordTest, CreateStampsVersionOneAndNow) {
  const auto before = now_ms();
  const auto record = SharedRecord::create("u1", kToken);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->v, 1);
  EXPECT_EQ(record->user_id, "u1");
  EXPECT_EQ(record->refresh_token, kToken);
  EXPECT_GE(record->updated_at, before);
  EXPECT_LE(record->updated_at, now_ms());
}

// The text is compared byte for byte: no spaces, the four fields in a fixed order, and "/" written
// as it is, not as "\/". The records are filled in directly because create() would stamp them with
// the present time.
TEST(SharedRecordTest, ToJsonIsCompactInFieldOrder) {
  const SharedRecord record{1, "u1", "T/T+T=T.T_T~T-TT", 5};
  EXPECT_EQ(record.to_json(), R"({"v":1,"user_id":"u1","refresh_token":"T/T+T=T.T_T~T-TT","updated_at":5})");
  const SharedRecord negative{1, "u1", kToken, -1700000000000};
  EXPECT_EQ(negative.to_json(),
            R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop","updated_at":-1700000000000})");
}

TEST(SharedRecordTest, ToJsonReadsBack) {
  const auto record = SharedRecord::create(std::string(64, 'u'), std::string(1150, 'T'));
  ASSERT_TRUE(record);
  // Both sides may be empty, but the assertion above rules that out for the created record, so a
  // text the reader refuses shows up as a difference.
  EXPECT_EQ(parse_record(record->to_json()), record);
}

// The sum: braces, keys, quotes, colons, commas and the version digit take 53 characters, and 53 +
// 64 + 1150 + 13 = 1280. All of it is ASCII, so one byte is one UTF-16 unit. Renaming or adding a
// field uses up room that the token has now. create() accepts tokens of up to 4096 bytes, so a
// valid record can be longer than this limit.
TEST(SharedRecordTest, FixedPartsLeaveRoomFor1150TokenBytes) {
  // With a 64-byte id and a 13-digit stamp the text is exactly the vault's 1280 units.
  const SharedRecord record{1, std::string(64, 'u'), std::string(1150, 'T'), 1700000000000};
  EXPECT_EQ(platform::utf16_length(record.to_json()), kMaxVaultTextUnits);
}

struct ParseCase {
  const char* label;
  std::string text;
  std::optional<std::int64_t> updated_at;  // none: the text is not a record
};

void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.label;
}

class ParseRecordTest : public testing::TestWithParam<ParseCase> {};

// Accepted rows must all hold the id "u1" and kToken, since only the stamp is taken from the
// table. In the array form the place gives the meaning: version, id, token and an optional stamp,
// so [1,"u1","abcdefghijklmnop",77] has the stamp 77.
TEST_P(ParseRecordTest, AcceptsOnlyTheStoredForms) {
  const auto record = parse_record(GetParam().text);
  // Stops the test on a mismatch, so that the expected stamp is not read below when the row has
  // none.
  ASSERT_EQ(record.has_value(), GetParam().updated_at.has_value()) << GetParam().text;
  if (record) {
    EXPECT_EQ(record->v, 1);
    EXPECT_EQ(record->user_id, "u1");
    EXPECT_EQ(record->refresh_token, kToken);
    EXPECT_EQ(record->updated_at, *GetParam().updated_at);
  }
}

// Builds an object with the three required fields and puts more text before the closing brace. The
// pieces join as adjacent string literals, so the argument must itself be a literal and bring its
// own leading comma. OBJ("") is an accepted object without a stamp.
#define OBJ(rest) "{\"v\":1,\"user_id\":\"u1\",\"refresh_token\":\"abcdefghijklmnop\"" rest "}"

// A missing stamp reads as 0, but one that is null, a fraction, a string or outside 64 bits makes
// the whole text invalid. Known keys may appear once only, even with equal values, while unknown
// keys may repeat. The version must be written as the integer 1: 1.0 and 1e0 are refused, and so
// is 257, which would turn into 1 if it were cut to eight bits. Around the value only space, tab,
// carriage return and line feed are allowed, so a form feed is refused.
const ParseCase kParseCases[] = {
    {"object_full", OBJ(",\"updated_at\":5"), 5},
    {"object_without_stamp", OBJ(""), 0},
    {"object_extra_key", OBJ(",\"x\":[null,{\"v\":7}]"), 0},
    {"object_keys_any_order", R"({"refresh_token":"abcdefghijklmnop","updated_at":-3,"user_id":"u1","v":1})",
     -3},
    {"object_white_space_around", " \t\r\n" OBJ("") "\n", 0},
    {"object_escaped_letters", R"({"v":1,"user_id":"\u0075\u0031","refresh_token":"abcdefghijklmnop"})", 0},
    {"object_stamp_largest", OBJ(",\"updated_at\":9223372036854775807"), INT64_MAX},
    {"object_stamp_smallest", OBJ(",\"updated_at\":-9223372036854775808"), INT64_MIN},
    {"object_duplicate_key_in_ignored_value", OBJ(",\"x\":{\"a\":1,\"a\":2}"), 0},
    {"object_ignored_key_twice", OBJ(",\"x\":1,\"x\":2"), 0},
    {"stamp_duplicate", OBJ(",\"updated_at\":1,\"updated_at\":1"), std::nullopt},
    {"token_duplicate", OBJ(",\"refresh_token\":\"abcdefghijklmnop\""), std::nullopt},
    {"array_three", R"([1,"u1","abcdefghijklmnop"])", 0},
    {"array_four", R"([1,"u1","abcdefghijklmnop",77])", 77},
    {"version_two", R"({"v":2,"user_id":"u1","refresh_token":"abcdefghijklmnop"})", std::nullopt},
    {"version_zero", R"({"v":0,"user_id":"u1","refresh_token":"abcdefghijklmnop"})", std::nullopt},
    {"version_fraction", R"({"v":1.0,"user_id":"u1","refresh_token":"abcdefghijklmnop"})", std::nullopt},
    {"version_exponent", R"({"v":1e0,"user_id":"u1","refresh_token":"abcdefghijklmnop"})", std::nullopt},
    {"version_string", R"({"v":"1","user_id":"u1","refresh_token":"abcdefghijklmnop"})", std::nullopt},
    {"version_256", R"({"v":257,"user_id":"u1","refresh_token":"abcdefghijklmnop"})", std::nullopt},
    {"version_negative", R"({"v":-1,"user_id":"u1","refresh_token":"abcdefghijklmnop"})", std::nullopt},
    {"version_duplicate", R"({"v":1,"v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop"})", std::nullopt},
    {"user_duplicate", R"({"v":1,"user_id":"u1","user_id":"u1","refresh_token":"abcdefghijklmnop"})",
     std::nullopt},
    {"version_missing", R"({"user_id":"u1","refresh_token":"abcdefghijklmnop"})", std::nullopt},
    {"user_missing", R"({"v":1,"refresh_token":"abcdefghijklmnop"})", std::nullopt},
    {"token_missing", R"({"v":1,"user_id":"u1"})", std::nullopt},
    {"user_null", R"({"v":1,"user_id":null,"refresh_token":"abcdefghijklmnop"})", std::nullopt},
    {"user_number", R"({"v":1,"user_id":1,"refresh_token":"abcdefghijklmnop"})", std::nullopt},
    {"stamp_null", OBJ(",\"updated_at\":null"), std::nullopt},
    {"stamp_fraction", OBJ(",\"updated_at\":5.5"), std::nullopt},
    {"stamp_string", OBJ(",\"updated_at\":\"5\""), std::nullopt},
    {"stamp_past_largest", OBJ(",\"updated_at\":9223372036854775808"), std::nullopt},
    {"stamp_past_smallest", OBJ(",\"updated_at\":-9223372036854775809"), std::nullopt},
    {"token_too_short", R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmno"})", std::nullopt},
    {"array_two", R"([1,"u1"])", std::nullopt},
    {"array_five", R"([1,"u1","abcdefghijklmnop",5,6])", std::nullopt},
    {"array_stamp_fraction", R"([1,"u1","abcdefghijklmnop",5.0])", std::nullopt},
    {"array_version_two", R"([2,"u1","abcdefghijklmnop"])", std::nullopt},
    {"string_value", R"("u1")", std::nullopt},
    {"number_value", "1", std::nullopt},
    {"null_value", "null", std::nullopt},
    {"empty_text", "", std::nullopt},
    {"trailing_character", OBJ("") "x", std::nullopt},
    {"two_values", OBJ("") " " OBJ(""), std::nullopt},
    {"byte_order_mark", "\xEF\xBB\xBF" OBJ(""), std::nullopt},
    {"form_feed_after", OBJ("") "\f", std::nullopt},
    {"comment_after", OBJ("") "//", std::nullopt},
    {"cut_short", R"({"v":1,"user_id":"u1","refresh_token":"abcdefghijklmnop")", std::nullopt},
    {"not_utf8_inside_string", "{\"v\":1,\"user_id\":\"u\xff\",\"refresh_token\":\"abcdefghijklmnop\"}",
     std::nullopt},
};

#undef OBJ

INSTANTIATE_TEST_SUITE_P(Cases, ParseRecordTest, testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace shared_signin
