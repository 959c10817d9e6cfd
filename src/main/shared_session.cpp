#include "main/shared_session.h"

namespace shell {

// The hand-off arrives with the shared sign-in; until then there is never a hand-off address.
std::optional<std::string> start_shared_session(const std::string& /*start_url*/) {
  return std::nullopt;
}

}  // namespace shell
