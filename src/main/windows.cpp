#include "main/windows.h"

#include "windows/bridge.h"
#include "windows/script_string.h"

namespace shell {
namespace {

using windows::bridge_script;
using windows::quote_script_string;

constexpr webshell::Rgba kOpaqueBlack{0, 0, 0, 255};

}  // namespace

webshell::WindowOptions splash_window_options(const std::string& display_name,
                                              std::string_view boot_language) {
  webshell::WindowOptions options;
  options.label = "splash";
  options.url = webshell::AppPage{"splash.html"};
  options.title = display_name;
  options.inner_size = webshell::LogicalSize{640, 400};
  options.resizable = false;
  options.decorations = false;
  options.always_on_top = true;
  options.skip_taskbar = true;
  options.center = true;
  options.background_color = kOpaqueBlack;
  options.webview_background_color = kOpaqueBlack;
  options.initialization_script = "window.__VT_LANG=" + quote_script_string(boot_language) + ";";
  return options;
}

webshell::WindowOptions main_window_options(const std::string& display_name, webshell::WindowUrl address,
                                            std::string_view start_url, std::string_view boot_language) {
  webshell::WindowOptions options;
  options.label = "main";
  options.url = std::move(address);
  options.title = display_name;
  options.inner_size = webshell::LogicalSize{1280, 800};
  options.min_inner_size = webshell::LogicalSize{480, 360};
  options.maximized = true;
  options.visible = false;
  options.drag_drop_handler = false;
  options.initialization_script = "window.__VT_PANEL_URL=" + quote_script_string(start_url) + ";\n" +
                                  "window.__VT_BOOT_LANG=" + quote_script_string(boot_language) + ";\n" +
                                  std::string(bridge_script());
  return options;
}

void build_splash_window(webshell::App& app, const std::string& display_name,
                         std::string_view boot_language) {
  (void)app.build_window(splash_window_options(display_name, boot_language));
}

platform::Result<std::shared_ptr<webshell::Window>> build_main_window(webshell::App& app,
                                                                      const std::string& display_name,
                                                                      webshell::WindowUrl address,
                                                                      std::string_view start_url,
                                                                      std::string_view boot_language) {
  return app.build_window(main_window_options(display_name, std::move(address), start_url, boot_language));
}

}  // namespace shell
