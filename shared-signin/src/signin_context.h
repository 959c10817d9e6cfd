#pragma once

// What every sign-in library operation takes: the vault entry's names, the shared directory,
// the lock time-out and the HTTPS client.

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>

#include "net/http_client.h"

namespace shared_signin {

inline constexpr std::string_view kVaultService = "ir.velto.desktop.signin";
inline constexpr std::string_view kVaultAccount = "shared";
inline constexpr std::chrono::milliseconds kLockTimeout{3000};

struct VaultSpec {
  std::string service;
  std::string account;
};

// The vault entry's names: "ir.velto.desktop.signin" and "shared".
[[nodiscard]] VaultSpec vault_spec();

struct SigninContext {
  std::string vault_service;
  std::string vault_account;
  std::filesystem::path dir;
  std::chrono::milliseconds lock_timeout = kLockTimeout;
  net::SigninHttpClient client;
};

// The context every caller builds: record_dir, vault_spec, signin_http_client and 3 s.
[[nodiscard]] SigninContext default_signin_context();

}  // namespace shared_signin
