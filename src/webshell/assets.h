#pragma once

// The embedded assets: files compiled into the program as Brotli streams and decoded when a
// webview asks for them, served on the application's app scheme ("<scheme>://localhost/splash.html").

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace webshell {

struct EmbeddedAsset {
  std::string_view key;  // "/splash.html"
  std::span<const std::uint8_t> brotli;
};

struct DecodedAsset {
  std::vector<std::uint8_t> bytes;
  std::string mime_type;
};

class AssetStore {
 public:
  AssetStore() = default;
  explicit AssetStore(std::span<const EmbeddedAsset> assets);

  // The decoded file for the key ("/splash.html"), or an error when absent or corrupt.
  [[nodiscard]] platform::Result<DecodedAsset> load(std::string_view key) const;

  [[nodiscard]] bool contains(std::string_view key) const;
  [[nodiscard]] std::vector<std::string> keys() const;

 private:
  std::map<std::string, std::span<const std::uint8_t>, std::less<>> assets_;
};

}  // namespace webshell
