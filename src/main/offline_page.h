#pragma once

// The offline page shown in the main window when the panel cannot be reached.

#include <string>

#include "webshell/window.h"

namespace shell {

// Installs the main window's handler for failed loads.
void install_offline_page(webshell::Window& main, std::string display_name, std::string start_url);

}  // namespace shell
