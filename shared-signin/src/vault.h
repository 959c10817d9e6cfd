#pragma once

// The credential vault entry that holds the shared record, in the Secret Service. The limits and
// rules of the text are those of every other platform's vault layer: at most 1280 UTF-16 code
// units, and a stored text that is not well-formed is a vault error, not an absent record.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "shared_record.h"
#include "signin_context.h"

namespace shared_signin {

inline constexpr std::size_t kMaxVaultTextUnits = 1280;

// One entry of the vault: looked up by service and account, labelled with its target name.
struct VaultEntry {
  std::string service;
  std::string account;
  // account "." service
  std::string target_name;
};

// The entry of the context's service and account.
[[nodiscard]] platform::Result<VaultEntry> vault_entry(const SigninContext& context);

// The stored text, none when there is no entry.
[[nodiscard]] platform::Result<std::optional<std::string>> vault_read(const SigninContext& context);

// The stored record; none when there is no entry or its text is not a valid record.
[[nodiscard]] platform::Result<std::optional<SharedRecord>> read_record(const SigninContext& context);

// Stores the text, replacing any earlier one; fails for more than 1280 UTF-16 code units.
[[nodiscard]] platform::Status vault_write(const SigninContext& context, std::string_view text);

// Deletes the entry; no entry is success.
[[nodiscard]] platform::Status vault_delete(const SigninContext& context);

}  // namespace shared_signin
