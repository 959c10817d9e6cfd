#include "main/offline_page.h"

namespace shell {

// The offline page arrives with its own change; until then failed loads are left to the engine.
void install_offline_page(webshell::Window& /*main*/, std::string /*display_name*/,
                          std::string /*start_url*/) {}

}  // namespace shell
