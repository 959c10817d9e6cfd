/*
 * Tests the permission table from three sides: which command names it grants, which origins and
 * windows stand behind each name, and what check() answers for a name, a window label and a page
 * address. The tests read one table, built on first use by acl(), and addresses reach it through
 * page_at. The case table feeds one parameterised test, while loops over allowed() extend the main
 * decisions to every granted name.
 */
#include <gtest/gtest.h>
#include <velto/edition.h>

#include <set>
#include <string>

#include "main/app_config.h"
#include "main/dispatcher.h"
#include "webshell/acl.h"

namespace shell {
namespace {

using webshell::AccessControl;
using webshell::CallerPage;
using webshell::OriginRule;

const std::string kDomain(velto::edition::kPlatformDomain);
const std::string kWebOrigin(velto::edition::kWebOrigin);
const std::string kOtherOrigin(velto::edition::kOtherAppOrigin);

// The calling page as the program's router classifies it, on the program's own scheme.
CallerPage page_at(std::string_view url) {
  return webshell::classify_page(url, kAppScheme);
}

// Each pair is a command group and its commands; "app" and "version" make the full name
// plugin:app|version. The list must match the table exactly, so a changed grant also changes the
// counts 92 and 122 below.
const std::vector<std::pair<std::string, std::vector<std::string>>> kFrameworkGrants = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
      "supports_multiple_windows", "version", "framework_version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
      "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
      "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
                "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
                "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
                "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
                "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
                "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
                "scale_factor",       "scene_identifier",   "theme",           "title"}},
};

// Built on the first call and kept until the program ends, so the returned reference stays valid
// for all tests.
const AccessControl& acl() {
  static const auto built = build_access_control();
  return *built;
}

// Compares whole sets, so a missing name and a surplus one both fail. The counts are a second
// guard: 30 own names plus 92 framework names must give 122, which also shows that no name occurs
// in both groups.
TEST(CheckTableTest, HoldsTheOwnAndFrameworkCommands) {
  std::set<std::string> expected;
  // The permission table grants every name of the command table.
  for (const auto& entry : command_table().entries()) expected.insert(std::string(entry.name));
  EXPECT_EQ(expected.size(), 30U);
  std::size_t framework = 0;
  for (const auto& [group, commands] : kFrameworkGrants) {
    for (const auto& command : commands) expected.insert("plugin:" + group + "|" + command);
    framework += commands.size();
  }
  EXPECT_EQ(framework, 92U);

  std::set<std::string> actual;
  for (const auto& [name, entries] : acl().allowed()) actual.insert(name);
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(actual.size(), 122U);
  EXPECT_TRUE(acl().denied().empty());
}

// The order counts because check() hands back the matching entries in table order. For the panel
// page that is the second entry and then the wildcard one, as KeepsEveryMatchingEntryInOrder
// shows.
TEST(CheckTableTest, EveryCommandHasTheFourOriginsInOrder) {
  const std::vector<OriginRule> origins = {
      {OriginRule::Kind::local, ""},
      {OriginRule::Kind::remote, kWebOrigin},
      {OriginRule::Kind::remote, kOtherOrigin},
      {OriginRule::Kind::remote, "https://*." + kDomain},
  };
  const std::vector<std::string> windows = {"main", "velto-battle-*", "private-*"};
  for (const auto& [name, entries] : acl().allowed()) {
    // Must stop the test on a mismatch, because a fifth entry would index past the end of origins
    // below.
    ASSERT_EQ(entries.size(), 4U) << name;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].origin, origins[i]) << name;
      EXPECT_EQ(entries[i].window_globs, windows) << name;
      EXPECT_TRUE(entries[i].webview_globs.empty()) << name;
    }
  }
}

// Each command yields an allow and a deny permission side by side, so 30 commands give 60. The
// identifier swaps underscores for hyphens, while the command name inside the permission keeps
// them: allow-velto-signin-forget-here allows velto_signin_forget_here.
TEST(CheckTableTest, OwnPermissionsArePairsInKebabCase) {
  auto data = access_control_data();
  ASSERT_FALSE(data.manifests.empty());
  const auto& own = data.manifests[0];
  EXPECT_EQ(own.prefix, "");
  EXPECT_TRUE(own.sets.empty());
  ASSERT_EQ(own.permissions.size(), 60U);
  EXPECT_EQ(own.permissions[0].identifier, "allow-meko-devtools");
  EXPECT_EQ(own.permissions[1].identifier, "deny-meko-devtools");
  // Without the flag, a missing permission would leave the comparison unrun and the test green.
  bool found = false;
  for (const auto& permission : own.permissions) {
    if (permission.identifier == "allow-velto-signin-forget-here") {
      found = true;
      EXPECT_EQ(permission.allow, std::vector<std::string>{"velto_signin_forget_here"});
    }
    if (permission.identifier == "deny-tts-speak") {
      EXPECT_EQ(permission.deny, std::vector<std::string>{"tts_speak"});
    }
  }
  EXPECT_TRUE(found);
}

// The unset publisher matters beyond this test: installer_language then looks under the second
// part of the identifier, here velto.
TEST(AppConfigTest, Settings) {
  const auto config = app_config();
  EXPECT_EQ(config.identifier, "io.velto.desktop.typing");
  EXPECT_EQ(config.product_name, "Velto-typing");
  EXPECT_EQ(config.version, "2.5.0");
  EXPECT_FALSE(config.publisher);
  // Stored pages and the permission table's local entries hang on this name.
  EXPECT_EQ(config.app_scheme, "brellix-app");
}

// One call and the expected decision. The name becomes part of the test's name, so it must be
// unique and made of letters, digits and underscores.
struct CheckCase {
  std::string name;
  std::string command;
  std::string window;
  std::string url;
  bool allowed;
};

// For windows, the star also matches nothing, so velto-battle- passes while velto-battle lacks the
// hyphen and fails; a pattern without a star must match in full and in the same case, so main2 and
// Main fail. Command names must be exact too. meko_devtools passes although its command entry has
// no arm, because permission and dispatch are decided separately.
std::vector<CheckCase> check_cases() {
  const std::string panel(velto::edition::kPanelUrl);
  const std::string local = "brellix-app://localhost/index.html";
  const std::string sub = "https://deep.sub." + kDomain;
  // The wildcard origin needs https, at least one label and the dot before the domain, and the
  // domain must end the host. So the bare domain fails, and in an address with user info the host
  // is what follows the @ sign. The http twin of the panel is made by cutting off five letters and
  // putting http in front, so the panel address must start with https.
  return {
      // Windows.
      {"main_panel", "velto_app_ready", "main", panel, true},
      {"battle_digit", "velto_window_ctl", "velto-battle-1", panel, true},
      {"battle_bare_prefix", "velto_window_ctl", "velto-battle-", panel, true},
      {"battle_word", "velto_window_ctl", "velto-battle-arena", panel, true},
      {"private_word", "tts_speak", "private-room", panel, true},
      {"battle_without_hyphen", "velto_window_ctl", "velto-battle", panel, false},
      {"private_without_hyphen", "tts_speak", "private", panel, false},
      {"main_upper", "velto_app_ready", "Main", panel, false},
      {"main_longer", "velto_app_ready", "main2", panel, false},
      {"game_default_label", "velto_app_ready", "velto-game", panel, false},
      {"splash_local", "velto_app_ready", "splash", "brellix-app://localhost/splash.html", false},
      {"splash_panel", "velto_gate_show", "splash", panel, false},
      // Pages.
      {"local_page", "velto_gate_show", "main", local, true},
      {"other_app_origin", "velto_signin_state", "main", kOtherOrigin + "/app/x?y=1#z", true},
      {"subdomain_path_query_fragment", "tts_stop", "main", sub + "/a/b?c=d#e", true},
      {"subdomain_no_path", "tts_stop", "main", sub, true},
      {"http_panel_host", "velto_app_ready", "main", "http" + panel.substr(5), false},
      {"http_subdomain", "tts_stop", "main", "http://x." + kDomain + "/", false},
      {"bare_domain", "tts_stop", "main", "https://" + kDomain + "/", false},
      {"suffix_without_dot", "tts_stop", "main", "https://evil" + kDomain + "/", false},
      {"domain_as_prefix", "tts_stop", "main", "https://x." + kDomain + ".foreign.localhost/", false},
      {"domain_in_user_info", "tts_stop", "main", "https://x." + kDomain + "@foreign.localhost/", false},
      {"foreign_host", "tts_stop", "main", "https://foreign.localhost/", false},
      {"about_blank", "tts_stop", "main", "about:blank", false},
      {"empty_address", "tts_stop", "main", "", false},
      // Names.
      {"meko_passes_check", "meko_devtools", "main", panel, true},
      {"mistyped_name", "velto_gate_shw", "main", panel, false},
      {"upper_name", "VELTO_GATE_SHOW", "main", panel, false},
      {"window_is_maximized", "plugin:window|is_maximized", "main", panel, true},
      {"event_listen", "plugin:event|listen", "velto-battle-2", panel, true},
      {"event_listen_splash", "plugin:event|listen", "splash", "brellix-app://localhost/splash.html", false},
      {"window_close", "plugin:window|close", "main", panel, false},
      {"window_set_size", "plugin:window|set_size", "main", panel, false},
      {"webview_create_window", "plugin:webview|create_webview_window", "main", panel, false},
      {"webview_clear_data", "plugin:webview|clear_all_browsing_data", "main", panel, false},
      {"plain_group_name", "window|is_maximized", "main", panel, false},
  };
}

void PrintTo(const CheckCase& c, std::ostream* out) {
  *out << c.command << " from " << c.window << " at " << c.url;
}

class CheckTest : public testing::TestWithParam<CheckCase> {};

// One refusal text serves every cause: a wrong window, a foreign page and an unknown name all read
// alike, so the text cannot tell them apart.
TEST_P(CheckTest, Decides) {
  const auto& c = GetParam();
  auto result = acl().check(c.command, c.window, c.window, page_at(c.url));
  if (c.allowed) {
    ASSERT_TRUE(result) << result.error();
    EXPECT_FALSE(result->empty());
  } else {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Command " + c.command + " not allowed by ACL");
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, CheckTest, testing::ValuesIn(check_cases()),
                         [](const testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

// A call can match more than one entry, and check() returns each match. The panel address fits
// both kWebOrigin and the wildcard, two entries out of four; the local page fits only the local
// one.
TEST(CheckTableDecisionTest, KeepsEveryMatchingEntryInOrder) {
  const auto panel =
      acl().check("velto_app_ready", "main", "main", page_at(std::string(velto::edition::kPanelUrl)));
  ASSERT_TRUE(panel);
  ASSERT_EQ(panel->size(), 2U);
  EXPECT_EQ((*panel)[0].origin.url_pattern, kWebOrigin);
  EXPECT_EQ((*panel)[1].origin.url_pattern, "https://*." + kDomain);

  const auto local = acl().check("velto_app_ready", "main", "main", page_at("brellix-app://localhost/"));
  ASSERT_TRUE(local);
  ASSERT_EQ(local->size(), 1U);
  EXPECT_EQ((*local)[0].origin.kind, OriginRule::Kind::local);
}

// The case table samples some names; this loop puts the same four questions to all 122, so a
// command granted with different windows or origins shows up by name.
TEST(CheckTableDecisionTest, SameDecisionForEveryGrantedCommand) {
  const std::string panel(velto::edition::kPanelUrl);
  for (const auto& [name, entries] : acl().allowed()) {
    EXPECT_TRUE(acl().check(name, "main", "main", page_at(panel))) << name;
    EXPECT_TRUE(acl().check(name, "private-1", "private-1", page_at("brellix-app://localhost/"))) << name;
    EXPECT_FALSE(acl().check(name, "velto-game", "velto-game", page_at(panel))) << name;
    EXPECT_FALSE(acl().check(name, "main", "main", page_at("https://foreign.localhost/"))) << name;
  }
}

}  // namespace
}  // namespace shell
