#include "main/windows.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdio>

#include "main/bridge.h"

namespace shell {
namespace {

constexpr webshell::Rgba kOpaqueBlack{0, 0, 0, 255};

bool needs_code_point_escape(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND)) return true;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    case U_SPACE_SEPARATOR:
      return c != U' ';
    default:
      return false;
  }
}

}  // namespace

std::string quote_script_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t offset = 0;
  while (offset < length) {
    const int32_t start = offset;
    UChar32 c = 0;
    U8_NEXT(bytes, offset, length, c);
    if (c < 0) {
      // Not UTF-8: stands for the replacement character, which is printable.
      out += "\xEF\xBF\xBD";
      continue;
    }
    switch (c) {
      case U'\\':
        out += "\\\\";
        continue;
      case U'"':
        out += "\\\"";
        continue;
      case 0:
        out += "\\0";
        continue;
      case U'\t':
        out += "\\t";
        continue;
      case U'\n':
        out += "\\n";
        continue;
      case U'\r':
        out += "\\r";
        continue;
      default:
        break;
    }
    if (needs_code_point_escape(c)) {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(c));
      out += escape;
    } else {
      out.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(offset - start)));
    }
  }
  out += '"';
  return out;
}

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
