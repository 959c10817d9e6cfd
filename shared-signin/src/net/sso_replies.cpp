/*
 * Turns the replies to the sign-in requests into typed results or a NetError. Each reader first
 * gives the reply to read_json_reply and hands its error on unchanged, then picks string members
 * out of the JSON. A member that fails its check makes the whole reply a BadReply, so a caller
 * gets either a complete session or none.
 */
#include "net/sso_replies.h"

#include <optional>

namespace shared_signin::net {

namespace {

using nlohmann::json;

// The member as a string; none when it is missing, of another type, or the value is not an object.
std::optional<std::string> string_member(const json& value, const char* name) {
  if (!value.is_object()) return std::nullopt;
  const auto found = value.find(name);
  if (found == value.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

platform::Result<std::string, NetError> ticket_from_reply(const HttpReply& reply) {
  auto value = read_json_reply(reply);
  if (!value) return platform::unexpected(value.error());
  auto ticket = string_member(*value, "ticket");
  // The length counts bytes: a ticket of 15 is a BadReply, one of 16 passes. A missing ticket, or
  // one sent as a number, ends the same way.
  if (!ticket || ticket->size() < 16) return platform::unexpected(NetError::BadReply);
  return std::move(*ticket);
}

platform::Result<ClientSession, NetError> client_session_from_reply(const HttpReply& reply) {
  auto value = read_json_reply(reply);
  if (!value) return platform::unexpected(value.error());
  if (!value->is_object()) return platform::unexpected(NetError::BadReply);
  // This iterator points into value, which has to stay in place while it is used. string_member
  // copies the text out, so the moves in the return statement touch only those copies.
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

platform::Result<RefreshedSession, NetError> refreshed_session_from_reply(const HttpReply& reply) {
  auto value = read_json_reply(reply);
  if (!value) return platform::unexpected(value.error());
  auto token = string_member(*value, "token");
  if (!token) return platform::unexpected(NetError::BadReply);
  auto refresh = string_member(*value, "refreshToken");
  if (!refresh) return platform::unexpected(NetError::BadReply);
  return RefreshedSession{std::move(*token), std::move(*refresh)};
}

}  // namespace shared_signin::net
