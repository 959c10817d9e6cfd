#pragma once

// The switch that turns the shared sign-in off for this program.

namespace signin {

// Shared sign-in is on unless VELTO_SHARED_SIGNIN, trimmed of white space, is exactly "0". The
// variable is read afresh at every call.
[[nodiscard]] bool shared_signin_enabled();

}  // namespace signin
