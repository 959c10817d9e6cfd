/*
 * Gathers the vault names, shared directory, lock time-out and HTTP client into one SigninContext,
 * reading the environment anew through record_dir on each call.
 */
#include "signin_context.h"

#include "signin_dir.h"

namespace shared_signin {

VaultSpec vault_spec() {
  return VaultSpec{std::string(kVaultService), std::string(kVaultAccount)};
}

SigninContext default_signin_context() {
  std::filesystem::path dir = record_dir();
  VaultSpec spec = vault_spec();
  return SigninContext{std::move(spec.service), std::move(spec.account), std::move(dir), kLockTimeout,
                       net::signin_http_client()};
}

}  // namespace shared_signin
