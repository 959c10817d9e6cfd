#include "signin/signin_switch.h"

#include "platform/environment.h"
#include "text_rules.h"

namespace signin {

bool shared_signin_enabled() {
  const auto value = platform::get_env("VELTO_SHARED_SIGNIN");
  if (!value || !shared_signin::is_valid_utf8(*value)) return true;
  return shared_signin::trim_white_space(*value) != "0";
}

}  // namespace signin
