#pragma once

// The platform's single-sign-on requests.

#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.h"
#include "net/json_reply.h"
#include "net/sso_replies.h"
#include "platform/result.h"

namespace shared_signin::net {

// A one-time ticket (at least 16 bytes) for a page's access token.
[[nodiscard]] platform::Result<std::string, NetError> issue_ticket(const SigninHttpClient& client,
                                                                   std::string_view access_token);

// A client session with a refresh token, for a ticket.
[[nodiscard]] platform::Result<ClientSession, NetError> exchange_ticket(const SigninHttpClient& client,
                                                                        std::string_view ticket);

// Fresh tokens for a refresh token.
[[nodiscard]] platform::Result<RefreshedSession, NetError> refresh_session(const SigninHttpClient& client,
                                                                           std::string_view refresh_token);

// Asks the platform to revoke the refresh token everywhere; the outcome is not judged.
void send_logout(const SigninHttpClient& client, std::string_view refresh_token);

// The request bodies as sent: compact JSON, keys in ascending byte order. None when a text
// cannot be written as JSON (not UTF-8).
[[nodiscard]] std::optional<std::string> ticket_request_body();
[[nodiscard]] std::optional<std::string> exchange_request_body(std::string_view ticket);
[[nodiscard]] std::optional<std::string> refresh_request_body(std::string_view refresh_token);
[[nodiscard]] std::optional<std::string> logout_request_body(std::string_view refresh_token);

}  // namespace shared_signin::net
