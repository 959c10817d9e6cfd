/*
 * Default-builds two state objects and hands them to the registry through shared pointers.
 */
#include "windows/window_state.h"

#include <memory>

#include "windows/page_ready.h"
#include "windows/speech.h"

namespace windows {

void manage_window_state(webshell::StateRegistry& state) {
  state.manage(std::make_shared<PageReady>());
  state.manage(std::make_shared<TtsProbe>());
}

}  // namespace windows
