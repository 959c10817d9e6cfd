// The sign-in requests against the platform stand-in over real HTTPS.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "net/sso_requests.h"
#include "signin_fixtures.h"

namespace shared_signin::net {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;
using signin_test::header;

const std::string kTicket = "TICKET-abcdefghi";  // 16 bytes

class SsoRequestTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(standin_.start()); }

  void answer(const std::string& path, json reply) { ASSERT_TRUE(standin_.script(path, std::move(reply))); }

  // The one request the stand-in got at path.
  json only_request(const std::string& path) {
    const auto requests = standin_.requests_to(path);
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? json::object() : requests.front();
  }

  signin_test::StandIn standin_;
  SigninHttpClient client_ = signin_http_client();
};

TEST_F(SsoRequestTest, IssueTicketSendsTheBearerAndReadsTheTicket) {
  answer("/api/sso/ticket", {{"status", 200}, {"body", R"({"ticket":"TICKET-abcdefghi","extra":1})"}});
  const auto ticket = issue_ticket(client_, "access-token.1");
  ASSERT_TRUE(ticket);
  EXPECT_EQ(*ticket, kTicket);

  const json request = only_request("/api/sso/ticket");
  EXPECT_EQ(request["method"], "POST");
  EXPECT_EQ(request["host"], "app.velto.localhost");
  EXPECT_EQ(request["body"], R"({"panel":"meko-desktop"})");
  EXPECT_EQ(header(request, "Authorization"), "Bearer access-token.1");
  EXPECT_EQ(header(request, "Content-Type"), "application/json");
  EXPECT_EQ(header(request, "User-Agent"), "VeltoDesktop-Signin/0.1.0");
}

TEST_F(SsoRequestTest, AccessTokenIsSentAsPassedNotTrimmed) {
  answer("/api/sso/ticket", {{"status", 200}, {"body", R"({"ticket":"TICKET-abcdefghi"})"}});
  ASSERT_TRUE(issue_ticket(client_, "tok with inner space"));
  EXPECT_EQ(header(only_request("/api/sso/ticket"), "Authorization"), "Bearer tok with inner space");
}

TEST_F(SsoRequestTest, UnsendableAccessTokenFailsBeforeAnythingIsSent) {
  const auto ticket = issue_ticket(client_, "tok\nInjected: yes");
  ASSERT_FALSE(ticket);
  EXPECT_EQ(ticket.error(), NetError::Unavailable);
  EXPECT_TRUE(standin_.requests().empty());
}

struct StatusCase {
  const char* label;
  int status;
  std::string body;
  NetError error;
};

void PrintTo(const StatusCase& c, std::ostream* os) {
  *os << c.label;
}

class TicketReplyTest : public SsoRequestTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(TicketReplyTest, JudgesTheReply) {
  answer("/api/sso/ticket", {{"status", GetParam().status}, {"body", GetParam().body}});
  const auto ticket = issue_ticket(client_, "access");
  ASSERT_FALSE(ticket) << *ticket;
  EXPECT_EQ(ticket.error(), GetParam().error);
}

const StatusCase kTicketCases[] = {
    {"unauthorized", 401, R"({"ticket":"TICKET-abcdefghi"})", NetError::Refused},
    {"forbidden", 403, "", NetError::Refused},
    {"not_found", 404, "not found", NetError::Unavailable},
    {"server_error_with_json", 500, R"({"ticket":"TICKET-abcdefghi"})", NetError::Unavailable},
    {"no_content", 204, "", NetError::BadReply},
    {"json_array", 200, R"([{"ticket":"TICKET-abcdefghi"}])", NetError::BadReply},
    {"not_json", 200, "<html></html>", NetError::BadReply},
    {"ticket_15_bytes", 200, R"({"ticket":"TICKET-abcdefgh"})", NetError::BadReply},
    {"ticket_a_number", 200, R"({"ticket":1234567890123456789})", NetError::BadReply},
    {"ticket_missing", 200, R"({"tickets":"TICKET-abcdefghi"})", NetError::BadReply},
};

INSTANTIATE_TEST_SUITE_P(Cases, TicketReplyTest, testing::ValuesIn(kTicketCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SsoRequestTest, ExchangeTicketSendsTheTicketAndReadsTheSession) {
  answer("/api/sso/client-session",
         {{"status", 200},
          {"body", R"({"user":{"id":"u-1","name":"x"},"token":"acc","refreshToken":"ref/+=","more":[]})"}});
  const auto session = exchange_ticket(client_, " " + kTicket);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->user_id, "u-1");
  EXPECT_EQ(session->token, "acc");
  EXPECT_EQ(session->refresh_token, "ref/+=");

  const json request = only_request("/api/sso/client-session");
  EXPECT_EQ(request["body"], R"({"ticket":" TICKET-abcdefghi"})");
  EXPECT_EQ(header(request, "Authorization"), std::nullopt);
  EXPECT_EQ(header(request, "Content-Type"), "application/json");
}

struct SessionCase {
  const char* label;
  std::string body;
};

void PrintTo(const SessionCase& c, std::ostream* os) {
  *os << c.label;
}

class ClientSessionReplyTest : public SsoRequestTest, public testing::WithParamInterface<SessionCase> {};

TEST_P(ClientSessionReplyTest, MissingOrMistypedMemberIsBadReply) {
  answer("/api/sso/client-session", {{"status", 200}, {"body", GetParam().body}});
  const auto session = exchange_ticket(client_, kTicket);
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error(), NetError::BadReply);
}

const SessionCase kSessionCases[] = {
    {"id_empty", R"({"user":{"id":""},"token":"a","refreshToken":"r"})"},
    {"id_a_number", R"({"user":{"id":7},"token":"a","refreshToken":"r"})"},
    {"user_not_an_object", R"({"user":"u-1","token":"a","refreshToken":"r"})"},
    {"user_missing", R"({"token":"a","refreshToken":"r"})"},
    {"token_missing", R"({"user":{"id":"u-1"},"refreshToken":"r"})"},
    {"refresh_token_null", R"({"user":{"id":"u-1"},"token":"a","refreshToken":null})"},
    {"array", R"([{"user":{"id":"u-1"},"token":"a","refreshToken":"r"}])"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ClientSessionReplyTest, testing::ValuesIn(kSessionCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SsoRequestTest, RefreshAcceptsEmptyTokens) {
  answer("/api/auth/refresh", {{"status", 200}, {"body", R"({"token":"","refreshToken":""})"}});
  const auto refreshed = refresh_session(client_, "refresh-token-abc");
  ASSERT_TRUE(refreshed);
  EXPECT_EQ(refreshed->token, "");
  EXPECT_EQ(refreshed->refresh_token, "");
  EXPECT_EQ(only_request("/api/auth/refresh")["body"], R"({"refreshToken":"refresh-token-abc"})");
}

TEST_F(SsoRequestTest, RefreshNeedsBothMembers) {
  answer("/api/auth/refresh", {{"status", 200}, {"body", R"({"token":"t"})"}});
  const auto refreshed = refresh_session(client_, "r");
  ASSERT_FALSE(refreshed);
  EXPECT_EQ(refreshed.error(), NetError::BadReply);
}

TEST_F(SsoRequestTest, LogoutSendsEverywhereFirstAndReadsNothing) {
  // A reply whose body never finishes: the logout does not wait for it.
  answer("/api/auth/logout", {{"status", 500}, {"body", R"({"error":"x"})"}, {"stall_body", 30}});
  const auto start = Clock::now();
  send_logout(client_, "refresh/token=");
  EXPECT_LT(Clock::now() - start, 8s) << "the logout waited for the reply's body";

  const json request = only_request("/api/auth/logout");
  EXPECT_EQ(request["body"], R"({"everywhere":true,"refreshToken":"refresh/token="})");
  EXPECT_EQ(header(request, "Authorization"), std::nullopt);
  EXPECT_EQ(header(request, "User-Agent"), "VeltoDesktop-Signin/0.1.0");
}

TEST_F(SsoRequestTest, HeadLaterThanEightSecondsIsUnavailable) {
  answer("/api/sso/ticket",
         {{"status", 200}, {"body", R"({"ticket":"TICKET-abcdefghi"})"}, {"head_delay", 9}});
  const auto start = Clock::now();
  const auto ticket = issue_ticket(client_, "access");
  ASSERT_FALSE(ticket);
  EXPECT_EQ(ticket.error(), NetError::Unavailable);
  // It was the time-out, not a failure to connect.
  EXPECT_GE(Clock::now() - start, 8s);
}

TEST_F(SsoRequestTest, StalledBodyIsBadReply) {
  answer("/api/sso/ticket",
         {{"status", 200}, {"body", R"({"ticket":"TICKET-abcdefghi"})"}, {"stall_body", 30}});
  const auto ticket = issue_ticket(client_, "access");
  ASSERT_FALSE(ticket);
  EXPECT_EQ(ticket.error(), NetError::BadReply);
}

TEST_F(SsoRequestTest, BodyGetsItsOwnEightSecondsAfterTheHead) {
  // Ten seconds in all, but neither the head nor the body took eight.
  answer(
      "/api/sso/ticket",
      {{"status", 200}, {"body", R"({"ticket":"TICKET-abcdefghi"})"}, {"head_delay", 5}, {"body_delay", 5}});
  const auto ticket = issue_ticket(client_, "access");
  ASSERT_TRUE(ticket) << static_cast<int>(ticket.error());
  EXPECT_EQ(*ticket, kTicket);
}

TEST_F(SsoRequestTest, TraceNeverShowsTheAccessToken) {
  answer("/api/sso/ticket", {{"status", 200}, {"body", R"({"ticket":"TICKET-abcdefghi"})"}});
  std::string trace;
  ClientSettings settings = signin_test::standin_settings();
  settings.trace = [&](std::string_view text) { trace.append(text); };
  const SigninHttpClient traced(settings);
  ASSERT_TRUE(issue_ticket(traced, "secret-access-token"));
  EXPECT_NE(trace.find("POST /api/sso/ticket"), std::string::npos) << trace;
  EXPECT_NE(trace.find("Authorization: [hidden]"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("secret-access-token"), std::string::npos) << trace;
  EXPECT_EQ(header(only_request("/api/sso/ticket"), "Authorization"), "Bearer secret-access-token");
}

TEST(SsoUnreachableTest, NoServerIsUnavailable) {
  // Nothing listens on this port of the loopback host.
  const SigninHttpClient client = signin_http_client("https://localhost:9");
  const auto ticket = issue_ticket(client, "access");
  ASSERT_FALSE(ticket);
  EXPECT_EQ(ticket.error(), NetError::Unavailable);
  const auto refreshed = refresh_session(client, "r");
  ASSERT_FALSE(refreshed);
  EXPECT_EQ(refreshed.error(), NetError::Unavailable);
}

}  // namespace
}  // namespace shared_signin::net
