#include "net/sso_requests.h"

#include <optional>

namespace shared_signin::net {

namespace {

using nlohmann::json;

// nlohmann::json keeps object keys sorted, which is the order the bodies need.
std::optional<std::string> compact(const json& body) {
  try {
    return body.dump();
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

platform::Result<json, NetError> post(const SigninHttpClient& client, std::string_view path,
                                      const std::optional<std::string>& body,
                                      std::optional<std::string_view> bearer = std::nullopt) {
  if (!body) return platform::unexpected(NetError::Unavailable);
  auto reply = client.post_json(path, *body, bearer, BodyHandling::Read);
  if (!reply) return platform::unexpected(NetError::Unavailable);
  return read_json_reply(*reply);
}

// The member as a string; none when it is missing, of another type, or the value is not an object.
std::optional<std::string> string_member(const json& value, const char* name) {
  if (!value.is_object()) return std::nullopt;
  const auto found = value.find(name);
  if (found == value.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

std::optional<std::string> ticket_request_body() {
  return compact(json{{"panel", "meko-desktop"}});
}

std::optional<std::string> exchange_request_body(std::string_view ticket) {
  return compact(json{{"ticket", std::string(ticket)}});
}

std::optional<std::string> refresh_request_body(std::string_view refresh_token) {
  return compact(json{{"refreshToken", std::string(refresh_token)}});
}

std::optional<std::string> logout_request_body(std::string_view refresh_token) {
  return compact(json{{"refreshToken", std::string(refresh_token)}, {"everywhere", true}});
}

platform::Result<std::string, NetError> issue_ticket(const SigninHttpClient& client,
                                                     std::string_view access_token) {
  auto value = post(client, "/api/sso/ticket", ticket_request_body(), access_token);
  if (!value) return platform::unexpected(value.error());
  auto ticket = string_member(*value, "ticket");
  if (!ticket || ticket->size() < 16) return platform::unexpected(NetError::BadReply);
  return std::move(*ticket);
}

platform::Result<ClientSession, NetError> exchange_ticket(const SigninHttpClient& client,
                                                          std::string_view ticket) {
  auto value = post(client, "/api/sso/client-session", exchange_request_body(ticket));
  if (!value) return platform::unexpected(value.error());
  if (!value->is_object()) return platform::unexpected(NetError::BadReply);
  const auto user = value->find("user");
  if (user == value->end()) return platform::unexpected(NetError::BadReply);
  auto id = string_member(*user, "id");
  if (!id || id->empty()) return platform::unexpected(NetError::BadReply);
  auto token = string_member(*value, "token");
  if (!token) return platform::unexpected(NetError::BadReply);
  auto refresh = string_member(*value, "refreshToken");
  if (!refresh) return platform::unexpected(NetError::BadReply);
  return ClientSession{std::move(*id), std::move(*token), std::move(*refresh)};
}

platform::Result<RefreshedSession, NetError> refresh_session(const SigninHttpClient& client,
                                                             std::string_view refresh_token) {
  auto value = post(client, "/api/auth/refresh", refresh_request_body(refresh_token));
  if (!value) return platform::unexpected(value.error());
  auto token = string_member(*value, "token");
  if (!token) return platform::unexpected(NetError::BadReply);
  auto refresh = string_member(*value, "refreshToken");
  if (!refresh) return platform::unexpected(NetError::BadReply);
  return RefreshedSession{std::move(*token), std::move(*refresh)};
}

void send_logout(const SigninHttpClient& client, std::string_view refresh_token) {
  const auto body = logout_request_body(refresh_token);
  if (!body) return;
  (void)client.post_json("/api/auth/logout", *body, std::nullopt, BodyHandling::Ignore);
}

}  // namespace shared_signin::net
