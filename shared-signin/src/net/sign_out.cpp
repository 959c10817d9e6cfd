#include "net/sign_out.h"

#include <algorithm>
#include <limits>
#include <string>

#include "device_lock.h"
#include "net/sso_requests.h"
#include "platform/files.h"
#include "platform/private_folder.h"
#include "signin_dir.h"
#include "signout_marker.h"
#include "vault.h"

namespace shared_signin::net {

std::int64_t next_marker_stamp(std::int64_t now, std::int64_t current) {
  // At the very top the marker cannot grow; it stays there rather than wrap to a negative stamp.
  const std::int64_t after_current =
      current == std::numeric_limits<std::int64_t>::max() ? current : current + 1;
  return std::max(now, after_current);
}

void raise_sign_out_marker(const std::filesystem::path& dir) {
  // Never into a folder that someone else could have planted or can still write to.
  if (!platform::create_private_folder(dir)) return;
  const std::int64_t stamp = next_marker_stamp(now_ms(), signed_out_at(dir));
  (void)platform::write_file(dir / kMarkerFileName, std::to_string(stamp) + "\n");
}

platform::Result<bool, SigninError> sign_out_everywhere(const SigninContext& context) {
  auto lock = lock_device(context.dir, context.lock_timeout);
  if (!lock) return platform::unexpected(SigninError::busy());

  const auto record = read_record(context);
  if (!record) return platform::unexpected(SigninError::no_vault());
  if (*record) send_logout(context.client, (*record)->refresh_token);

  // Also when no valid record was read: a text that is not one is removed as well.
  if (!vault_delete(context)) return platform::unexpected(SigninError::no_vault());
  raise_sign_out_marker(context.dir);
  return record->has_value();
}

}  // namespace shared_signin::net
