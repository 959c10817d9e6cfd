#include "main/app_config.h"

#include <velto/edition.h>

#include <algorithm>
#include <stdexcept>

#include "main/dispatcher.h"

namespace shell {
namespace {

using webshell::Manifest;
using webshell::OriginRule;
using webshell::Permission;
using webshell::PermissionSet;

// One framework group: the commands of its default set, and the others it defines without
// granting them by default.
struct Group {
  std::string_view name;
  std::vector<std::string_view> granted;
  std::vector<std::string_view> other;
};

const std::vector<Group>& framework_groups() {
  static const std::vector<Group> groups = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "supports_multiple_windows", "version", "framework_version"},
       {"app_show", "app_hide", "default_window_icon", "set_app_theme"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}, {}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}, {}},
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
        "text"},
       {}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
       {}},
      {"resources", {"close"}, {}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
        "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"},
       {}},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"},
       {"create_webview", "create_webview_window", "webview_close", "set_webview_size",
        "set_webview_position", "set_webview_focus", "set_webview_zoom", "webview_hide", "webview_show",
        "reparent", "clear_all_browsing_data"}},
      {"window",
       {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
        "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
        "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
        "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
        "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
        "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
        "scale_factor",       "scene_identifier",   "theme",           "title"},
       {"create",
        "close",
        "destroy",
        "show",
        "hide",
        "maximize",
        "unmaximize",
        "minimize",
        "unminimize",
        "toggle_maximize",
        "set_size",
        "set_position",
        "set_title",
        "set_focus",
        "set_fullscreen",
        "set_decorations",
        "set_always_on_top",
        "set_resizable",
        "set_enabled",
        "center",
        "start_dragging",
        "request_user_attention",
        "set_icon",
        "set_theme"}},
  };
  return groups;
}

std::string kebab(std::string_view command) {
  std::string id(command);
  for (char& c : id)
    if (c == '_') c = '-';
  return id;
}

// An allow- and a deny- permission for each command.
void add_pairs(Manifest& manifest, const std::vector<std::string_view>& commands) {
  for (auto command : commands) {
    manifest.permissions.push_back(Permission{"allow-" + kebab(command), {std::string(command)}, {}});
    manifest.permissions.push_back(Permission{"deny-" + kebab(command), {}, {std::string(command)}});
  }
}

}  // namespace

webshell::AppConfig app_config() {
  return webshell::AppConfig{std::string(velto::edition::kAppIdentifier),
                             std::string(velto::edition::kProductName), std::string(velto::edition::kVersion),
                             std::nullopt, std::string(kAppScheme)};
}

std::vector<std::string_view> own_command_names() {
  std::vector<std::string_view> names;
  for (const auto& entry : command_table().entries()) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  return names;
}

webshell::AclData access_control_data() {
  webshell::AclData data;

  const auto own_commands = own_command_names();
  Manifest own{.prefix = "", .group = "", .permissions = {}, .sets = {}};
  add_pairs(own, own_commands);
  data.manifests.push_back(std::move(own));

  webshell::Capability capability;
  capability.identifier = "main-capability";
  capability.windows = {"main", "velto-battle-*", "private-*"};
  capability.origins = {
      OriginRule{OriginRule::Kind::local, ""},
      OriginRule{OriginRule::Kind::remote, std::string(velto::edition::kWebOrigin)},
      OriginRule{OriginRule::Kind::remote, std::string(velto::edition::kOtherAppOrigin)},
      OriginRule{OriginRule::Kind::remote, "https://*." + std::string(velto::edition::kPlatformDomain)},
  };
  for (auto command : own_commands) capability.permissions.push_back("allow-" + kebab(command));

  for (const auto& group : framework_groups()) {
    Manifest manifest{.prefix = "core:" + std::string(group.name),
                      .group = std::string(group.name),
                      .permissions = {},
                      .sets = {}};
    add_pairs(manifest, group.granted);
    add_pairs(manifest, group.other);
    PermissionSet defaults{"default", {}};
    for (auto command : group.granted) defaults.permissions.push_back("allow-" + kebab(command));
    manifest.sets.push_back(std::move(defaults));
    capability.permissions.push_back(manifest.prefix + ":default");
    data.manifests.push_back(std::move(manifest));
  }

  data.capabilities.push_back(std::move(capability));
  return data;
}

platform::Result<webshell::AccessControl> resolve_access_control() {
  return webshell::AccessControl::resolve(access_control_data());
}

std::shared_ptr<const webshell::AccessControl> build_access_control() {
  auto resolved = resolve_access_control();
  if (!resolved) throw std::runtime_error("permission configuration: " + resolved.error());
  return std::make_shared<const webshell::AccessControl>(std::move(*resolved));
}

}  // namespace shell
