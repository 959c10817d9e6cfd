/*
 * Answers two page commands that open another window on a panel address. Both pass the address
 * through check_panel_address against the built-in one and go on with the serialised address it
 * returns, not the text they were given. One then reduces the label to a plain key, and shows the
 * window already open under that key or builds one; the other starts this program's executable
 * again as a separate process. A refused address, or a build or start that fails, becomes the
 * command's error text.
 */
#include "windows/open_window.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "panel/panel_address.h"
#include "platform/process.h"
#include "webshell/app.h"
#include "webshell/invoke_args.h"
#include "weburl/url.h"
#include "windows/bridge.h"
#include "windows/script_string.h"

namespace windows {
namespace {

using panel::AddressRefusal;
using panel::check_panel_address;
using panel::PANEL_URL;

constexpr std::string_view kDefaultLabel = "velto-game";
constexpr std::size_t kLongestLabel = 48;
// "Velto" in Persian: the title of a game window the page gives none.
constexpr std::string_view kDefaultTitle = "ولتو";

// Sizes outside these limits are clamped, not refused: a width of 200 becomes 480, 10000 becomes
// 7680, and a missing one becomes 1280.
constexpr double kDefaultWidth = 1280, kMinWidth = 480, kMaxWidth = 7680;
constexpr double kDefaultHeight = 800, kMinHeight = 360, kMaxHeight = 4320;

bool label_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::string open_window_refusal(AddressRefusal refusal) {
  switch (refusal) {
    case AddressRefusal::no_panel_address:
      return "velto_open_window: no panel address";
    case AddressRefusal::bad_address:
      return "velto_open_window: bad address";
    case AddressRefusal::foreign_host:
      // Leaves the switch for the return below it; with no default case, a compiler that checks
      // enum switches can point out a newly added refusal.
      break;
  }
  return "velto_open_window: foreign host refused";
}

// Only the first text carries the command's name; the page already knows the other two.
std::string open_app_window_refusal(AddressRefusal refusal) {
  switch (refusal) {
    case AddressRefusal::no_panel_address:
      return "velto_open_app_window: no panel address";
    case AddressRefusal::bad_address:
      return "bad address";
    case AddressRefusal::foreign_host:
      break;
  }
  return "foreign host refused";
}

}  // namespace

// The label picks the window, so two asked labels that filter to the same text share one: "Chess
// #1" and "Chess1" both give "Chess1". A label written wholly in Persian letters leaves nothing
// and falls back to the default.
std::string game_window_label(const std::optional<std::string>& asked) {
  const std::string_view source = asked ? std::string_view(*asked) : kDefaultLabel;
  // Bytes of multi-byte UTF-8 characters are all outside ASCII, so a byte walk drops exactly
  // the characters a character walk would.
  std::string label;
  for (const char c : source) {
    if (!label_character(c)) continue;
    label += c;
    // Counts kept characters, not source ones, so dropped characters use up none of the 48.
    if (label.size() == kLongestLabel) break;
  }
  return label.empty() ? std::string(kDefaultLabel) : label;
}

webshell::WindowOptions game_window_options(const GameWindowRequest& request) {
  webshell::WindowOptions options;
  options.label = request.label;
  options.url = webshell::ExternalUrl{request.href};
  options.title = request.title ? *request.title : std::string(kDefaultTitle);
  options.inner_size =
      webshell::LogicalSize{std::clamp(request.width.value_or(kDefaultWidth), kMinWidth, kMaxWidth),
                            std::clamp(request.height.value_or(kDefaultHeight), kMinHeight, kMaxHeight)};
  options.focused = true;
  options.webview_focus = true;
  // Game windows always learn the built-in panel address, even when the main window runs on
  // another start address.
  const auto panel = weburl::parse(PANEL_URL);
  // Uses the serialised form, falling back to the constant's own text should it not parse.
  const std::string panel_href = panel ? panel->href() : std::string(PANEL_URL);
  // The address assignment comes first, so it has already run when the bridge script starts.
  options.initialization_script =
      "window.__VT_PANEL_URL=" + quote_script_string(panel_href) + ";\n" + std::string(bridge_script());
  return options;
}

webshell::Answer velto_open_window(webshell::InvokeRequest& request) {
  auto url = webshell::args::string(request, "url");
  if (!url) return platform::unexpected(url.error());
  auto width = webshell::args::optional_number(request, "width");
  if (!width) return platform::unexpected(width.error());
  auto height = webshell::args::optional_number(request, "height");
  if (!height) return platform::unexpected(height.error());
  auto label = webshell::args::optional_string(request, "label");
  if (!label) return platform::unexpected(label.error());
  auto title = webshell::args::optional_string(request, "title");
  if (!title) return platform::unexpected(title.error());

  auto href = check_panel_address(*url, PANEL_URL);
  if (!href) return platform::unexpected(open_window_refusal(href.error()));
  if (!request.app) return platform::unexpected(std::string("velto_open_window: no application"));
  webshell::App& app = *request.app;

  const std::string window_label = game_window_label(*label);
  // An open window is only shown and focused: the address, title and size of this request are
  // dropped, and the answer is still success.
  if (auto open = app.get_window(window_label)) {
    (void)open->show();
    (void)open->set_focus();
    return nullptr;
  }
  // A window with the same label built meanwhile by another call is refused by the framework;
  // its error is then this call's answer.
  auto built = app.build_window(game_window_options({.href = std::move(*href),
                                                     .label = window_label,
                                                     .title = std::move(*title),
                                                     .width = *width,
                                                     .height = *height}));
  if (!built) return platform::unexpected(built.error());
  (void)(*built)->set_focus();
  return nullptr;
}

// The lookup is called only once the address has passed, so a refused address starts nothing.
// Success means that the process was started, not that its window has opened.
platform::Status open_app_window(std::string_view url, const ExecutableLookup& own_executable) {
  auto href = check_panel_address(url, PANEL_URL);
  if (!href) return platform::unexpected(open_app_window_refusal(href.error()));
  auto executable = own_executable();
  if (!executable) return platform::unexpected(executable.error().text());
  platform::Command command{.program = executable->string(), .args = {std::move(*href)}};
  auto started = platform::start_detached(command);
  if (!started) return platform::unexpected(started.error().text());
  return {};
}

webshell::Answer velto_open_app_window(webshell::InvokeRequest& request) {
  auto url = webshell::args::string(request, "url");
  if (!url) return platform::unexpected(url.error());
  // Supplies the running program's own path as the lookup, so the new process is another instance
  // of it.
  if (auto opened = open_app_window(*url, [] { return platform::current_executable(); }); !opened)
    return platform::unexpected(opened.error());
  return nullptr;
}

}  // namespace windows
