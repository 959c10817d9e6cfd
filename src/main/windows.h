#pragma once

// The two start-up windows: the splash box and the hidden, maximized main window.

#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "webshell/app.h"
#include "webshell/window.h"

namespace shell {

// The splash window's options: the embedded splash page, told the boot language.
[[nodiscard]] webshell::WindowOptions splash_window_options(const std::string& display_name,
                                                            std::string_view boot_language);

// The main window's options: hidden and maximized at its address, told the start address and the
// boot language, then given the desktop bridge script.
[[nodiscard]] webshell::WindowOptions main_window_options(const std::string& display_name,
                                                          webshell::WindowUrl address,
                                                          std::string_view start_url,
                                                          std::string_view boot_language);

// Builds the splash window; a failure is dropped, as the shell can start without it.
void build_splash_window(webshell::App& app, const std::string& display_name, std::string_view boot_language);

// Builds the main window and gives its handle, or the build error.
[[nodiscard]] platform::Result<std::shared_ptr<webshell::Window>> build_main_window(
    webshell::App& app, const std::string& display_name, webshell::WindowUrl address,
    std::string_view start_url, std::string_view boot_language);

}  // namespace shell
