#pragma once

// The start-up sign-in hand-off: turns a stored shared sign-in into a signed-in first page.

#include <string>
#include <string_view>

#include "platform/result.h"
#include "signin/signout_watch.h"
#include "signin_context.h"

namespace signin {

// Why the hand-off fell back to the page's own sign-in.
enum class HandoffFailure { NoRecord, Refused, Offline, Busy, NoVault };

// The word of the failure's log line: "no-record", "refused", "offline", "busy", "no-vault".
[[nodiscard]] std::string_view handoff_failure_word(HandoffFailure failure);

// The hand-off with a built context: takes the sign-out marker as known (in `seen`), then under
// the device lock renews the stored record and asks for a ticket; gives the address that
// spends it.
[[nodiscard]] platform::Result<std::string, HandoffFailure> hand_off(
    const shared_signin::SigninContext& context, const std::string& start_url, SeenSignOut& seen);

// The main window's first address: the hand-off address, or the start address when shared
// sign-in is off; a failure when the page must sign in by itself. Writes one log line.
[[nodiscard]] platform::Result<std::string, HandoffFailure> start_shared_session(const std::string& start_url,
                                                                                 SeenSignOut& seen);

}  // namespace signin
