#include "main/bridge.h"

namespace shell {

// The bridge (speech, scope guard, ready signal, installs) arrives with its own change; until
// then the main window runs its two values alone.
std::string_view bridge_script() {
  return {};
}

}  // namespace shell
