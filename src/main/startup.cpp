#include "main/startup.h"

#include "main/url_host.h"
#include "platform/display_language.h"

namespace shell {

std::string choose_start_url(const std::vector<std::string>& args) {
  if (args.size() < 2) return std::string(PANEL_URL);
  const std::string& first = args[1];
  const auto panel_host = https_host(PANEL_URL);
  const auto host = https_host(first);
  if (panel_host && host && *host == *panel_host) return first;
  return std::string(PANEL_URL);
}

std::string display_name_for(std::string_view language) {
  return language == "fa" ? "برلیکس" : "Brellix";
}

std::string app_display_name() {
  return display_name_for(platform::display_language());
}

}  // namespace shell
