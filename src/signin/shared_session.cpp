#include "signin/shared_session.h"

#include <string>

#include "device_lock.h"
#include "net/sso_requests.h"
#include "shared_record.h"
#include "signin/signin_log.h"
#include "signin/signin_switch.h"
#include "signin/signout_watch.h"
#include "signout_marker.h"
#include "url/session_url.h"
#include "vault.h"

namespace signin {
namespace {

using shared_signin::net::NetError;

HandoffFailure failure_of(NetError error) {
  return error == NetError::Refused ? HandoffFailure::Refused : HandoffFailure::Offline;
}

// Steps 5 to 10, while the caller holds the device lock.
platform::Result<std::string, HandoffFailure> renew_and_ticket(const shared_signin::SigninContext& context,
                                                               const std::string& start_url) {
  auto stored = shared_signin::read_record(context);
  if (!stored) return platform::unexpected(HandoffFailure::NoVault);
  if (!stored->has_value()) return platform::unexpected(HandoffFailure::NoRecord);
  const shared_signin::SharedRecord& record = **stored;

  auto renewed = shared_signin::net::refresh_session(context.client, record.refresh_token);
  if (!renewed) {
    // A refused token is dead for every program of the platform, so it goes.
    if (renewed.error() == NetError::Refused) (void)shared_signin::vault_delete(context);
    return platform::unexpected(failure_of(renewed.error()));
  }

  auto next_record = shared_signin::SharedRecord::create(record.user_id, renewed->refresh_token);
  if (!next_record) return platform::unexpected(HandoffFailure::NoVault);
  if (!shared_signin::vault_write(context, next_record->to_json()))
    return platform::unexpected(HandoffFailure::NoVault);

  auto ticket = shared_signin::net::issue_ticket(context.client, renewed->token);
  if (!ticket) {
    if (ticket.error() == NetError::Refused) (void)shared_signin::vault_delete(context);
    return platform::unexpected(failure_of(ticket.error()));
  }
  return shared_signin::url::session_url(*ticket, shared_signin::url::safe_next_path(start_url));
}

}  // namespace

std::string_view handoff_failure_word(HandoffFailure failure) {
  switch (failure) {
    case HandoffFailure::NoRecord:
      return "no-record";
    case HandoffFailure::Refused:
      return "refused";
    case HandoffFailure::Offline:
      return "offline";
    case HandoffFailure::Busy:
      return "busy";
    case HandoffFailure::NoVault:
      break;
  }
  return "no-vault";
}

platform::Result<std::string, HandoffFailure> hand_off(const shared_signin::SigninContext& context,
                                                       const std::string& start_url, SeenSignOut& seen) {
  // Whatever follows, a sign-out marked before this process started is not news to the watch.
  seen.stamp.exchange(shared_signin::signed_out_at(context.dir));
  auto lock = shared_signin::lock_device(context.dir, context.lock_timeout);
  if (!lock) return platform::unexpected(HandoffFailure::Busy);
  // The lock goes with this scope, before the caller writes its log line.
  return renew_and_ticket(context, start_url);
}

platform::Result<std::string, HandoffFailure> start_shared_session(const std::string& start_url,
                                                                   SeenSignOut& seen) {
  if (!signin::shared_signin_enabled()) {
    signin::log_signin("start: off");
    return start_url;
  }
  auto address = hand_off(shared_signin::default_signin_context(), start_url, seen);
  if (address) {
    signin::log_signin("start: shared session \u2192 ticket hand-off");
  } else {
    signin::log_signin("start: own sign-in (" + std::string(handoff_failure_word(address.error())) + ")");
  }
  return address;
}

}  // namespace signin
