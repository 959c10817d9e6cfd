#pragma once

// The page's sign-in commands: whether a shared record is stored, storing one from the page's
// access token or a one-time ticket, and signing out everywhere, with or without clearing the
// calling window at once. Every command but velto_signin_forget answers only the own page.

#include <filesystem>
#include <string_view>

#include "platform/result.h"
#include "signin_error.h"
#include "webshell/invoke.h"
#include "webshell/runtime.h"

namespace signin {

// {"signed_in": bool}: whether the vault holds a valid record (sync; no lock, no request).
[[nodiscard]] webshell::Answer velto_signin_state(webshell::InvokeRequest& request);

// Stores a record for the page's access token ("access"); false when shared sign-in is off.
[[nodiscard]] webshell::Answer velto_signin_mint(webshell::InvokeRequest& request);

// Stores a record for a one-time ticket ("ticket"); false when shared sign-in is off.
[[nodiscard]] webshell::Answer velto_signin_share(webshell::InvokeRequest& request);

// Signs out everywhere; whether a record existed. Any granted window may ask.
[[nodiscard]] webshell::Answer velto_signin_forget(webshell::InvokeRequest& request);

// Signs out everywhere, then clears the calling window and reloads the panel address in it.
[[nodiscard]] webshell::Answer velto_signin_forget_here(webshell::InvokeRequest& request);

// Under the device lock: access token → ticket → client session → stored record.
[[nodiscard]] platform::Result<bool, shared_signin::SigninError> mint_shared_record(
    const std::filesystem::path& dir, std::string_view access_token);

// Under the device lock: ticket → client session → stored record.
[[nodiscard]] platform::Result<bool, shared_signin::SigninError> adopt_shared_record(
    const std::filesystem::path& dir, std::string_view ticket);

// Signs out everywhere with the directory; whether a record existed.
[[nodiscard]] platform::Result<bool, shared_signin::SigninError> forget_shared_record(
    const std::filesystem::path& dir);

// forget_shared_record on the blocking pool when shared sign-in is on, else false; "worker"
// when the blocking work ended without a result.
[[nodiscard]] platform::Result<bool> forget_shared_signin(webshell::Runtime& runtime);

}  // namespace signin
