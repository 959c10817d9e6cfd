#pragma once

// Sign-out everywhere: revoke the stored refresh token, delete the shared record and raise the
// sign-out marker that every running desktop program of the platform watches.

#include <cstdint>
#include <filesystem>

#include "platform/result.h"
#include "signin_context.h"
#include "signin_error.h"

namespace shared_signin::net {

// True when a valid record was found and removed, false when there was none; Busy or NoVault.
[[nodiscard]] platform::Result<bool, SigninError> sign_out_everywhere(const SigninContext& context);

// The stamp the marker gets next: the larger of now and current + 1, held at the largest value.
[[nodiscard]] std::int64_t next_marker_stamp(std::int64_t now, std::int64_t current);

// Writes a stamp larger than the marker's current one into dir; failures are ignored. Nothing
// is written into a folder that is not this user's own, nor through a link in the marker's
// place. The caller holds the device lock.
void raise_sign_out_marker(const std::filesystem::path& dir);

}  // namespace shared_signin::net
