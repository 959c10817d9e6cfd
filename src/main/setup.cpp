#include "main/setup.h"

#include <memory>
#include <string>

#include "main/installer_language.h"
#include "main/splash_watcher.h"
#include "main/url_host.h"
#include "main/windows.h"
#include "signin/shared_session.h"
#include "signin/signin_watch.h"
#include "tovani/download.h"
#include "windows/offline_page.h"
#include "windows/window_state.h"

namespace shell {
namespace {

bool begins_with_http(const std::string& address) {
  return address.size() >= 4 && address.compare(0, 4, "http") == 0;
}

}  // namespace

platform::Status setup_app(webshell::AppHandle app, StartupInfo info) {
  app->state().manage(std::make_shared<tovani::UpdateSlot>());
  app->state().manage(std::make_shared<tovani::TovaniSlot>());
  windows::manage_window_state(app->state());
  signin::manage_signin_state(app->state());
  auto seen_sign_out = app->state().get<signin::SeenSignOut>();

  std::string main_address =
      signin::start_shared_session(info.start_url, *seen_sign_out).value_or(info.start_url);
  webshell::WindowUrl main_url = webshell::AppPage{"index.html"};
  if (begins_with_http(main_address)) {
    // The engine gets the parsed URL, not the text: an accepted start address may carry spaces.
    auto href = parsed_href(main_address);
    if (!href) return platform::unexpected(std::string("invalid start address"));
    main_url = webshell::ExternalUrl{std::move(*href)};
  }

  const std::string boot_language = installer_language(app->context().config);

  build_splash_window(*app, info.display_name, boot_language);
  auto main = build_main_window(*app, info.display_name, std::move(main_url), info.start_url, boot_language);
  if (!main) return platform::unexpected(main.error());

  if (begins_with_http(info.start_url))
    windows::install_offline_page(**main, app_display_name(), info.start_url);

  if (auto watch = signin::install_signin_watch(*main, info.start_url, std::move(seen_sign_out)); !watch)
    return watch;
  return start_splash_watcher(app, *main);
}

}  // namespace shell
