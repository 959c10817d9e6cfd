#pragma once

// The application's settings and its permission configuration, fixed when the program is
// built.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "webshell/acl.h"
#include "webshell/context.h"

namespace shell {

// The scheme of the program's own pages.
inline constexpr std::string_view kAppScheme = "brellix-app";

// The application's settings: identifier, product name, version, no publisher, and the app
// scheme.
[[nodiscard]] webshell::AppConfig app_config();

// The names of the program's own commands that the permission configuration grants.
[[nodiscard]] std::vector<std::string_view> own_command_names();

// The permission data: the application's manifest, the framework groups' manifests and the
// one capability.
[[nodiscard]] webshell::AclData access_control_data();

// The resolved permission check, or why it could not be built.
[[nodiscard]] platform::Result<webshell::AccessControl> resolve_access_control();

// The resolved permission check for the framework context. Throws when it cannot be built:
// start-up turns that into its fatal exit.
[[nodiscard]] std::shared_ptr<const webshell::AccessControl> build_access_control();

}  // namespace shell
