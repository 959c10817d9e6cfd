#pragma once

// The framework context: the configuration fixed at build time that the application starts
// from. Built once at start-up and read-only afterwards.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webshell/assets.h"

namespace webshell {

class AccessControl;

struct AppConfig {
  std::string identifier;
  std::string product_name;
  std::string version;
  std::optional<std::string> publisher;
};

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
