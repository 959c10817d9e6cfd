#pragma once

// The temporary folder.

#include <filesystem>

namespace platform {

// TMPDIR when it is set and not empty, else /tmp. The folder is not checked or created.
[[nodiscard]] std::filesystem::path temp_dir();

}  // namespace platform
