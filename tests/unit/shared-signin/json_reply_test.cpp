/*
 * Feeds hand-built replies and texts to the HTTP helpers of the sign-in client and checks what
 * comes out, with no server involved. A reply is judged by its status first, then by whether its
 * body is complete, and only then parsed, ending as a JSON value or as one of three errors. Those
 * errors are then mapped to the words the sign-in code reports. The remaining tests fix the exact
 * bytes of request bodies, the header values that may be sent, the masking of credentials in
 * request text and the client's settings.
 */
#include "net/json_reply.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "net/sso_requests.h"

namespace shared_signin::net {
namespace {

struct ReplyCase {
  const char* label;
  long status;
  std::string body;
  bool body_complete;
  // The error, or none when the reply reads as a JSON value.
  std::optional<NetError> error;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReplyCase. A failing case then shows its label instead of a dump of the struct's bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) {
  *os << c.label;
}

class ReadJsonReplyTest : public testing::TestWithParam<ReplyCase> {};

// Both branches assert before they look inside the result: error() is read only when there is no
// value, and the value only when there is one. Going on after a failed check would read the wrong
// half.
TEST_P(ReadJsonReplyTest, JudgesStatusThenBody) {
  const auto& param = GetParam();
  const auto value = read_json_reply(HttpReply{param.status, param.body, param.body_complete});
  if (param.error) {
    ASSERT_FALSE(value) << "read as " << value->dump();
    EXPECT_EQ(value.error(), *param.error);
  } else {
    ASSERT_TRUE(value);
    // Parsed values are compared, not texts, so the white space around {"a":1} in the 201 case
    // makes no difference.
    EXPECT_EQ(*value, nlohmann::json::parse(param.body));
  }
}

// The rows sit on the edges of the rules: 199 and 302 are Unavailable, while 299 still counts as
// success. 401 and 403 are Refused whatever the body holds, even "{" cut short. A 204 passes the
// status test, but its empty body is not a JSON text, so it ends as BadReply.
const ReplyCase kReplyCases[] = {
    {"ok_object", 200, R"({"ticket":"x"})", true, std::nullopt},
    {"ok_array", 200, "[1,2]", true, std::nullopt},
    {"created_with_space_around", 201, " {\"a\":1}\n", true, std::nullopt},
    {"last_success_status", 299, "{}", true, std::nullopt},
    {"unauthorized_any_body", 401, R"({"ticket":"abcdefghijklmnop"})", true, NetError::Refused},
    {"forbidden_cut_body", 403, "{", false, NetError::Refused},
    {"not_found", 404, "not found", true, NetError::Unavailable},
    {"server_error_json_body", 500, R"({"ticket":"abcdefghijklmnop"})", true, NetError::Unavailable},
    {"informational", 199, "{}", true, NetError::Unavailable},
    {"redirect", 302, "{}", true, NetError::Unavailable},
    {"no_content_empty", 204, "", true, NetError::BadReply},
    {"not_json", 200, "<html>", true, NetError::BadReply},
    {"trailing_text", 200, "{} x", true, NetError::BadReply},
    {"two_values", 200, "{}{}", true, NetError::BadReply},
    {"byte_order_mark", 200, "\xEF\xBB\xBF{}", true, NetError::BadReply},
    // A body that stalled or came too late is judged before it is parsed.
    {"complete_json_but_cut_short", 200, "{}", false, NetError::BadReply},
};

// The label becomes part of the test's name, so it must be unique in its table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ReadJsonReplyTest, testing::ValuesIn(kReplyCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(NetErrorTest, MapsToTheSigninWords) {
  EXPECT_EQ(to_signin_error(NetError::Refused), SigninError::refused());
  EXPECT_EQ(to_signin_error(NetError::Refused).text(), "refused");
  EXPECT_EQ(to_signin_error(NetError::Unavailable).text(), "unavailable");
  EXPECT_EQ(to_signin_error(NetError::Unavailable).kind(), SigninError::Kind::Message);
  EXPECT_EQ(to_signin_error(NetError::BadReply).text(), "bad-reply");
  EXPECT_EQ(to_signin_error(NetError::BadReply).kind(), SigninError::Kind::Message);
}

TEST(RequestBodyTest, KeysGoOutInAscendingByteOrder) {
  EXPECT_EQ(ticket_request_body(), R"({"panel":"meko-desktop"})");
  EXPECT_EQ(exchange_request_body("tk-1/+="), R"({"ticket":"tk-1/+="})");
  EXPECT_EQ(refresh_request_body("r/1"), R"({"refreshToken":"r/1"})");
  // "everywhere" sorts before "refreshToken", whatever order the code names them in.
  EXPECT_EQ(logout_request_body("abc"), R"({"everywhere":true,"refreshToken":"abc"})");
}

TEST(RequestBodyTest, TextsAreEscapedAndNotTrimmed) {
  // The leading space and the final line feed both survive; the quote and the line feed are
  // written as two-character escapes.
  EXPECT_EQ(exchange_request_body(" a\"b\n"), R"({"ticket":" a\"b\n"})");
  // A text that is not UTF-8 cannot be written as JSON: the request is not sent at all.
  EXPECT_EQ(exchange_request_body("\xff"), std::nullopt);
}

TEST(HeaderValueTest, ControlCharactersCannotBeSent) {
  EXPECT_TRUE(is_sendable_header_value("abc.DEF-123_~+/="));
  // Tab is accepted although it is a control character; line feed, carriage return, NUL and DEL
  // below are not.
  EXPECT_TRUE(is_sendable_header_value("with space\tand tab"));
  EXPECT_FALSE(is_sendable_header_value("line\nfeed"));
  EXPECT_FALSE(is_sendable_header_value("carriage\rreturn"));
  // The length counts 3 + 1 + 4 bytes. Without it the string would end at the NUL and only "nul"
  // would be tested, which holds nothing forbidden.
  EXPECT_FALSE(is_sendable_header_value(std::string("nul\0byte", 8)));
  EXPECT_FALSE(is_sendable_header_value("del\x7f"));
}

// The field name is matched without regard to case and keeps its own spelling, while the value up
// to the line end is replaced. "AUTHORIZATION:Bearer other" has no space after the colon, yet
// comes out with one. The value is also hidden when the text ends without a line break, and
// X-Authorization stays as it is because the whole name has to match.
TEST(RedactAuthorizationTest, HidesOnlyTheAuthorizationValue) {
  const std::string block =
      "POST /api/sso/ticket HTTP/1.1\r\nHost: app\r\nauthorization: Bearer secret-token\r\n"
      "User-Agent: VeltoDesktop-Signin/0.1.0\r\nAUTHORIZATION:Bearer other\r\n\r\n";
  EXPECT_EQ(redact_authorization(block),
            "POST /api/sso/ticket HTTP/1.1\r\nHost: app\r\nauthorization: [hidden]\r\n"
            "User-Agent: VeltoDesktop-Signin/0.1.0\r\nAUTHORIZATION: [hidden]\r\n\r\n");
  EXPECT_EQ(redact_authorization("Authorization: Bearer x"), "Authorization: [hidden]");
  EXPECT_EQ(redact_authorization("X-Authorization: y\n"), "X-Authorization: y\n");
}

TEST(ClientSettingsTest, SigninClientUsesItsTimeOutsAndAgent) {
  const ClientSettings settings = signin_client_settings("https://app.example");
  EXPECT_EQ(settings.origin, "https://app.example");
  EXPECT_EQ(settings.connect_timeout, std::chrono::milliseconds(4000));
  EXPECT_EQ(settings.head_timeout, std::chrono::milliseconds(8000));
  EXPECT_EQ(settings.body_timeout, std::chrono::milliseconds(8000));
  EXPECT_EQ(settings.user_agent, "VeltoDesktop-Signin/0.1.0");
}

}  // namespace
}  // namespace shared_signin::net
