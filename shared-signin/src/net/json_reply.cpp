/*
 * Turns an HTTP reply into a JSON value or a NetError, and a NetError into the error that sign-in
 * reports.
 */
#include "net/json_reply.h"

namespace shared_signin::net {

SigninError to_signin_error(NetError error) {
  switch (error) {
    case NetError::Refused:
      return SigninError::refused();
    case NetError::Unavailable:
      return SigninError::message("unavailable");
    case NetError::BadReply:
      break;
  }
  return SigninError::message("bad-reply");
}

platform::Result<nlohmann::json, NetError> read_json_reply(const HttpReply& reply) {
  // The status goes first: post_json cuts off replies outside 2xx, so a 401 has body_complete
  // false and would otherwise end as BadReply.
  if (reply.status == 401 || reply.status == 403) return platform::unexpected(NetError::Refused);
  if (reply.status < 200 || reply.status > 299) return platform::unexpected(NetError::Unavailable);
  if (!reply.body_complete) return platform::unexpected(NetError::BadReply);
  // The JSON reader would skip a byte-order mark, which is no part of a JSON text.
  if (reply.body.starts_with("\xEF\xBB\xBF")) return platform::unexpected(NetError::BadReply);
  nlohmann::json value = nlohmann::json::parse(reply.body, nullptr, /*allow_exceptions=*/false);
  // An empty body ends here too, as it is no JSON text.
  if (value.is_discarded()) return platform::unexpected(NetError::BadReply);
  return value;
}

}  // namespace shared_signin::net
