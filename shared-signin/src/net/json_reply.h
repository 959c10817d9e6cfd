#pragma once

// How a sign-in request failed, and the common judgement of a reply.

#include <nlohmann/json.hpp>

#include "net/http_client.h"
#include "platform/result.h"
#include "signin_error.h"

namespace shared_signin::net {

enum class NetError {
  // The platform answered 401 or 403.
  Refused,
  // Not sent, not answered in time, or a status outside 2xx that is not 401 or 403.
  Unavailable,
  // A 2xx reply whose body was cut short, late, not JSON or without a required member.
  BadReply,
};

// Refused is "refused"; Unavailable and BadReply carry "unavailable" and "bad-reply".
[[nodiscard]] SigninError to_signin_error(NetError error);

// 401/403: Refused; other non-2xx: Unavailable; else the body as one JSON value, or BadReply.
[[nodiscard]] platform::Result<nlohmann::json, NetError> read_json_reply(const HttpReply& reply);

}  // namespace shared_signin::net
