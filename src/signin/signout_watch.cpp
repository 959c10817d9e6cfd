#include "signin/signout_watch.h"

#include <thread>
#include <utility>

#include "signin/signin_log.h"
#include "signin_dir.h"
#include "signout_marker.h"
#include "weburl/url.h"

namespace signin {

void manage_signin_state(webshell::StateRegistry& state) {
  state.manage(std::make_shared<SeenSignOut>());
}

bool check_signed_out_elsewhere(webshell::Window& main, const std::string& start_url, SeenSignOut& seen) {
  // Directory and stamp afresh at every check: the environment may have changed.
  const std::int64_t stamp = shared_signin::signed_out_at(shared_signin::record_dir());
  if (stamp > seen.stamp.load()) {
    seen.stamp.exchange(stamp);
    log_signin("signed out elsewhere: clearing this app's cookies and showing the sign-in wall");
    (void)main.clear_browsing_data();
    // The engine gets the address as the parser serialises it, as at start-up.
    if (auto url = weburl::parse(start_url)) return main.navigate(url->href()).has_value();
  }
  return main.url().has_value();
}

void signout_watch_loop(std::shared_ptr<webshell::Window> main, std::string start_url,
                        std::shared_ptr<SeenSignOut> seen, std::chrono::nanoseconds period) {
  for (;;) {
    std::this_thread::sleep_for(period);
    if (!check_signed_out_elsewhere(*main, start_url, *seen)) return;
  }
}

std::function<void()> focus_signout_watch(std::weak_ptr<webshell::Window> main, std::string start_url,
                                          std::shared_ptr<SeenSignOut> seen) {
  return [main = std::move(main), start_url = std::move(start_url), seen = std::move(seen)] {
    if (auto window = main.lock()) (void)check_signed_out_elsewhere(*window, start_url, *seen);
  };
}

}  // namespace signin
