/*
 * Builds a self-contained HTML page and loads it into a window when a load there fails for a
 * reason other than cancellation. The failure handler hands the stored title and start address to
 * the page builder together with the failure's status. The page's own script then goes back to the
 * start address, on a click or on its timer, and if that load fails too, the handler runs again
 * and puts up a fresh page.
 */
#include "windows/offline_page.h"

#include <string>

#include "windows/script_string.h"

namespace windows {
namespace {

constexpr std::string_view kStyle =
    "html,body{margin:0;height:100%;background:#0b1220;color:#e6edf6;"
    "font-family:Vazirmatn,\"Segoe UI\",Tahoma,sans-serif}"
    "main{min-height:100%;display:flex;flex-direction:column;align-items:center;"
    "justify-content:center;gap:14px;padding:24px;text-align:center}"
    "h1{font-size:22px;margin:0}"
    "p{margin:0;color:#9fb0c8;line-height:1.9;max-width:520px}"
    ".en{direction:ltr;font-size:13px;color:#7f8ea6}"
    "button{margin-top:8px;padding:10px 26px;border-radius:12px;border:0;background:#2f8f5b;"
    "color:#fff;font-size:15px;cursor:pointer}"
    "small{color:#56657d;direction:ltr}";

constexpr std::string_view kMessageFa =
    "به کارسازِ ولتو دسترسی نیست. پیوندِ اینترنت را بررسی کنید؛ هر ده ثانیه خودمان دوباره میکوشیم.";
constexpr std::string_view kMessageEn =
    "The Velto server cannot be reached. Check the internet connection — we retry every 10 seconds.";
constexpr std::string_view kRetryLabel = "دوباره بکوش · Retry";
constexpr std::string_view kCodePrefix = "کدِ خطا · error ";

}  // namespace

// Walks the source once, so the "&" of a reference just written is not escaped again: "R&D" gives
// "R&amp;D". The single quote passes through, so the result suits element text and double-quoted
// attributes only.
std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string offline_page_html(std::string_view display_name, std::string_view start_url,
                              int web_error_status) {
  // Title and code are escaped for HTML, while the address goes through quote_script_string, since
  // character references are not decoded inside a script element.
  const std::string title = escape_html(display_name);
  const std::string code = escape_html(std::string(kCodePrefix) + std::to_string(web_error_status));
  std::string html;
  html.reserve(4096);
  html += "<!doctype html><html lang=\"fa\" dir=\"rtl\"><head><meta charset=\"utf-8\">";
  html += "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">";
  html += "<title>" + title + "</title><style>";
  html += kStyle;
  html += "</style></head><body><main>";
  html += "<div style=\"font-size:44px\">\xF0\x9F\x93\xA1</div>";
  html += "<h1>" + title + "</h1>";
  html += "<p>" + std::string(kMessageFa) + "</p>";
  html += "<p class=\"en\">" + std::string(kMessageEn) + "</p>";
  html += "<button id=\"r\">" + std::string(kRetryLabel) + "</button>";
  html += "<small>" + code + "</small>";
  html += "</main><script>";
  // location.replace: a retry takes no history entry of its own.
  html += "const U=" + quote_script_string(start_url) + ";";
  html += "function go(){location.replace(U);}";
  html += "document.getElementById(\"r\").addEventListener(\"click\",go);";
  html += "setInterval(go,10000);";
  html += "</script></body></html>";
  return html;
}

void install_offline_page(webshell::Window& main, std::string display_name, std::string start_url) {
  // The handler belongs to the window and lives no longer than it, so it may hold the window
  // by reference; a shared handle here would keep the window alive forever.
  webshell::Window* window = &main;
  // The strings are moved into the handler because it runs after this call has returned and needs
  // them for each failure.
  main.on_load_failed([window, display_name = std::move(display_name),
                       start_url = std::move(start_url)](const webshell::LoadFailure& failure) {
    // A newer navigation ends the older load with this status; putting up the page here would
    // replace the newer one.
    if (failure.web_error_status == kLoadCancelled) return;
    (void)window->load_html(offline_page_html(display_name, start_url, failure.web_error_status),
                            std::string(kOfflinePageBase));
  });
}

}  // namespace windows
