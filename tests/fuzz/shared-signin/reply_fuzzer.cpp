// The reply readers of the sign-in requests on any status and body: no crash, and what they
// accept keeps the rules the callers rely on.

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/sso_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace shared_signin::net;
  if (size < 2) return 0;
  // The first two bytes pick the status (0 to 599) and whether the body came in whole.
  HttpReply reply;
  reply.status = ((data[0] << 8) | data[1]) % 600;
  reply.body_complete = (data[0] & 0x80) == 0;
  reply.body.assign(reinterpret_cast<const char*>(data + 2), size - 2);

  const bool judged_ok = static_cast<bool>(read_json_reply(reply));
  const bool success = reply.status >= 200 && reply.status <= 299;
  if (judged_ok && (!success || !reply.body_complete)) __builtin_trap();

  if (const auto ticket = ticket_from_reply(reply); ticket && ticket->size() < 16) __builtin_trap();
  if (const auto session = client_session_from_reply(reply); session && session->user_id.empty())
    __builtin_trap();
  if (const auto refreshed = refreshed_session_from_reply(reply); refreshed && !judged_ok) __builtin_trap();
  return 0;
}
