#pragma once

// How the replies of the single-sign-on requests are judged, apart from sending them.

#include <string>

#include "net/http_client.h"
#include "net/json_reply.h"
#include "platform/result.h"

namespace shared_signin::net {

struct ClientSession {
  std::string user_id;
  std::string token;
  std::string refresh_token;
};

struct RefreshedSession {
  std::string token;
  std::string refresh_token;
};

// The reply's "ticket", a string of at least 16 bytes.
[[nodiscard]] platform::Result<std::string, NetError> ticket_from_reply(const HttpReply& reply);

// The reply's "user"."id" (not empty), "token" and "refreshToken", looked up in that order.
[[nodiscard]] platform::Result<ClientSession, NetError> client_session_from_reply(const HttpReply& reply);

// The reply's "token" and "refreshToken" (either may be empty).
[[nodiscard]] platform::Result<RefreshedSession, NetError> refreshed_session_from_reply(
    const HttpReply& reply);

}  // namespace shared_signin::net
