#include "signin/signin_switch.h"

#include "platform/environment.h"
#include "platform/utf8_text.h"

namespace signin {

bool shared_signin_enabled() {
  const auto value = platform::get_env("VELTO_SHARED_SIGNIN");
  if (!value || !platform::is_valid_utf8(*value)) return true;
  return platform::trim_white_space(*value) != "0";
}

}  // namespace signin
