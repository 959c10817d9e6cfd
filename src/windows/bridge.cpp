/*
 * Views the generated script bytes as text in place; the size constant must equal the array's,
 * checked at compile time.
 */
#include "windows/bridge.h"

#include <bridge/desktop_bridge_text.h>

namespace windows {

std::string_view bridge_script() {
  static_assert(sizeof(shell::generated::kDesktopBridgeBytes) == shell::generated::kDesktopBridgeSize);
  return {reinterpret_cast<const char*>(shell::generated::kDesktopBridgeBytes),
          shell::generated::kDesktopBridgeSize};
}

}  // namespace windows
