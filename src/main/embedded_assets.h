#pragma once

// The files built into the program from assets/ (generated at build time).

#include <span>

#include "webshell/assets.h"
#include "webshell/context.h"

namespace shell {

// The Brotli-compressed pages and files, keyed "/index.html", "/icon.png", "/vazirmatn.woff2"
// and "/splash.html".
[[nodiscard]] std::span<const webshell::EmbeddedAsset> embedded_assets();

// The app mark at 16 x 16, raw RGBA, the default icon of every window.
[[nodiscard]] webshell::Icon window_icon();

}  // namespace shell
