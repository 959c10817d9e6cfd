/*
 * Builds the JSON bodies of the sign-in requests, sends them and returns the judged replies.
 * Ticket, exchange and refresh share one path: a body builder, then post, then the matching reader
 * from sso_replies, which looks at the status and the members. Logout goes to the client directly,
 * because its reply is not read.
 */
#include "net/sso_requests.h"

#include <optional>

namespace shared_signin::net {

namespace {

using nlohmann::json;

// nlohmann::json keeps object keys sorted, which is the order the bodies need.
std::optional<std::string> compact(const json& body) {
  // dump throws when a string is not valid UTF-8; turning that into an empty optional keeps the
  // exception from reaching callers.
  try {
    return body.dump();
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

platform::Result<HttpReply, NetError> post(const SigninHttpClient& client, std::string_view path,
                                           const std::optional<std::string>& body,
                                           std::optional<std::string_view> bearer = std::nullopt) {
  // A body that could not be written counts as a request not sent, so it gets the same error as a
  // failed connection. The status of a reply is not looked at here.
  if (!body) return platform::unexpected(NetError::Unavailable);
  auto reply = client.post_json(path, *body, bearer, BodyHandling::Read);
  if (!reply) return platform::unexpected(NetError::Unavailable);
  return std::move(*reply);
}

}  // namespace

std::optional<std::string> ticket_request_body() {
  // A list of pairs that each begin with a string becomes an object, so this gives
  // {"panel":"meko-desktop"}.
  return compact(json{{"panel", "meko-desktop"}});
}

std::optional<std::string> exchange_request_body(std::string_view ticket) {
  return compact(json{{"ticket", std::string(ticket)}});
}

std::optional<std::string> refresh_request_body(std::string_view refresh_token) {
  return compact(json{{"refreshToken", std::string(refresh_token)}});
}

std::optional<std::string> logout_request_body(std::string_view refresh_token) {
  // The keys are sorted whatever their order here: the text is
  // {"everywhere":true,"refreshToken":"..."}.
  return compact(json{{"refreshToken", std::string(refresh_token)}, {"everywhere", true}});
}

platform::Result<std::string, NetError> issue_ticket(const SigninHttpClient& client,
                                                     std::string_view access_token) {
  auto reply = post(client, "/api/sso/ticket", ticket_request_body(), access_token);
  if (!reply) return platform::unexpected(reply.error());
  return ticket_from_reply(*reply);
}

platform::Result<ClientSession, NetError> exchange_ticket(const SigninHttpClient& client,
                                                          std::string_view ticket) {
  auto reply = post(client, "/api/sso/client-session", exchange_request_body(ticket));
  if (!reply) return platform::unexpected(reply.error());
  return client_session_from_reply(*reply);
}

platform::Result<RefreshedSession, NetError> refresh_session(const SigninHttpClient& client,
                                                             std::string_view refresh_token) {
  auto reply = post(client, "/api/auth/refresh", refresh_request_body(refresh_token));
  if (!reply) return platform::unexpected(reply.error());
  return refreshed_session_from_reply(*reply);
}

void send_logout(const SigninHttpClient& client, std::string_view refresh_token) {
  // A token that cannot be written as JSON means no request at all, and the caller is not told;
  // sign_out_everywhere goes on to delete the record either way.
  const auto body = logout_request_body(refresh_token);
  if (!body) return;
  (void)client.post_json("/api/auth/logout", *body, std::nullopt, BodyHandling::Ignore);
}

}  // namespace shared_signin::net
