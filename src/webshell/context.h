#pragma once

// The framework context: the configuration fixed at build time that the application starts
// from. Built once at start-up and read-only afterwards.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/assets.h"

namespace webshell {

class AccessControl;

struct AppConfig {
  std::string identifier;
  std::string product_name;
  std::string version;
  std::optional<std::string> publisher;
  // The URI scheme of the local pages, which serves the embedded assets ("myapp" gives
  // "myapp://localhost/index.html"). A page is local exactly when its address is on it.
  std::string app_scheme;
};

// The address of a local page: the app scheme's one origin and the path ("index.html").
[[nodiscard]] inline std::string app_page_address(const AppConfig& config, std::string_view path) {
  std::string address = config.app_scheme;
  address.append("://localhost/").append(path);
  return address;
}

struct Icon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

struct Context {
  AppConfig config;
  AssetStore assets;
  std::shared_ptr<const AccessControl> acl;
  Icon window_icon;
};

}  // namespace webshell
