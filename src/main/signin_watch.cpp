#include "main/signin_watch.h"

namespace shell {

// The watch arrives with the shared sign-in; until then nothing is installed.
platform::Status install_signin_watch(std::shared_ptr<webshell::Window> /*main*/, std::string /*start_url*/) {
  return {};
}

}  // namespace shell
