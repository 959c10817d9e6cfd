#include "main/bridge.h"

#include <bridge/desktop_bridge_text.h>

namespace shell {

std::string_view bridge_script() {
  static_assert(sizeof(generated::kDesktopBridgeBytes) == generated::kDesktopBridgeSize);
  return {reinterpret_cast<const char*>(generated::kDesktopBridgeBytes), generated::kDesktopBridgeSize};
}

}  // namespace shell
