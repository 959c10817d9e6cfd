#include "main/startup.h"

#include "panel/panel_address.h"
#include "platform/display_language.h"

namespace shell {

std::string choose_start_url(const std::vector<std::string>& args) {
  if (args.size() >= 2 && panel::on_panel_host(args[1])) return args[1];
  return std::string(panel::PANEL_URL);
}

std::string display_name_for(std::string_view language) {
  return language == "fa" ? "برلیکس" : "Brellix";
}

std::string app_display_name() {
  return display_name_for(platform::display_language());
}

}  // namespace shell
