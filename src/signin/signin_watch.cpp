#include "signin/signin_watch.h"

#include <system_error>
#include <thread>
#include <utility>

#include "signin/signin_switch.h"
#include "signin/signout_watch.h"

namespace signin {

platform::Status install_signin_watch(std::shared_ptr<webshell::Window> main, std::string start_url,
                                      std::shared_ptr<SeenSignOut> seen) {
  if (!signin::shared_signin_enabled() || !main) return {};
  if (!seen) return platform::unexpected(std::string("sign-out state is not registered"));
  main->on_focus(signin::focus_signout_watch(main, start_url, seen));
  try {
    // Never joined: the thread ends by itself once the main window stops answering.
    std::thread(signin::signout_watch_loop, std::move(main), std::move(start_url), std::move(seen),
                signin::kSignoutWatchPeriod)
        .detach();
  } catch (const std::system_error&) {
    return platform::unexpected(std::string("failed to spawn thread"));
  }
  return {};
}

}  // namespace signin
