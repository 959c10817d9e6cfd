#include "remote/commands.h"

#include <velto/edition.h>

#include <string>

#include "remote/engine.h"
#include "remote/scripts.h"
#include "webshell/invoke_args.h"

namespace remote {
namespace {

using nlohmann::json;

constexpr std::string_view kNotRemoteDesktop = "not the remote-desktop app";
constexpr std::string_view kNotInstalled = "engine not installed";
constexpr std::string_view kBadPassword = "bad password";

platform::unexpected<std::string> fail(std::string_view text) {
  return platform::unexpected(std::string(text));
}

}  // namespace

bool is_remote_desktop_panel(std::string_view panel_url) {
  return panel_url.find("/app/remote-desktop") != std::string_view::npos;
}

bool is_remote_desktop_build() {
  return is_remote_desktop_panel(velto::edition::kPanelUrl);
}

Edition this_edition() {
  return is_remote_desktop_build() ? Edition::remote_desktop : Edition::other;
}

webshell::Answer engine_info(Edition edition) {
  if (edition != Edition::remote_desktop) return fail(kNotRemoteDesktop);
  const auto engine = find_engine();
  if (!engine) return json{{"installed", false}};
  auto output = run_engine(*engine, "--velto-info");
  if (!output) return platform::unexpected(std::move(output.error()));
  return engine_info_from_output(*output);
}

webshell::Answer start_engine_service(Edition edition) {
  if (edition != Edition::remote_desktop) return fail(kNotRemoteDesktop);
  const auto engine = find_engine();
  if (!engine) return fail(kNotInstalled);
  // PowerShell ends once the engine has been started; how it ended says nothing about the service.
  if (auto ran = run_powershell_script(install_service_script(*engine)); !ran)
    return platform::unexpected(std::move(ran.error()));
  return nullptr;
}

webshell::Answer new_engine_password(Edition edition) {
  if (edition != Edition::remote_desktop) return fail(kNotRemoteDesktop);
  const auto engine = find_engine();
  if (!engine) return fail(kNotInstalled);
  if (auto output = run_engine(*engine, "--velto-new-password"); !output)
    return platform::unexpected(std::move(output.error()));
  return nullptr;
}

webshell::Answer set_engine_password(Edition edition, std::string_view password) {
  if (edition != Edition::remote_desktop) return fail(kNotRemoteDesktop);
  if (!password_allowed(password)) return fail(kBadPassword);
  const auto engine = find_engine();
  if (!engine) return fail(kNotInstalled);
  auto ran = run_powershell_script(set_password_script(*engine, password));
  if (!ran) return platform::unexpected(std::move(ran.error()));
  // The script waits for the engine: anything but a clean end means the password was not set.
  if (!ran->success()) return fail(powershell_failure(*ran));
  return nullptr;
}

webshell::Answer velto_rd_info(webshell::InvokeRequest& /*request*/) {
  return engine_info(this_edition());
}

webshell::Answer velto_rd_start(webshell::InvokeRequest& /*request*/) {
  return start_engine_service(this_edition());
}

webshell::Answer velto_rd_new_password(webshell::InvokeRequest& /*request*/) {
  return new_engine_password(this_edition());
}

webshell::Answer velto_rd_set_password(webshell::InvokeRequest& request) {
  // The argument is read before the edition is looked at, so a missing one is always an
  // argument error.
  auto password = webshell::args::string(request, "password");
  if (!password) return platform::unexpected(std::move(password.error()));
  return set_engine_password(this_edition(), *password);
}

}  // namespace remote
