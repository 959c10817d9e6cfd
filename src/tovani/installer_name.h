#pragma once

// The file name that a page gives for a download, reduced to one that is safe to create in a
// download folder.

#include <string>
#include <string_view>

#include "platform/result.h"

namespace tovani {

// The last path component of the name, kept to ASCII letters, digits, '-', '.' and '_', with
// leading and trailing dots removed; "bad installer name" when that leaves nothing or more
// than 128 bytes, "unsupported installer kind" unless it ends (in any case) with ".exe",
// ".msi", ".appimage" or ".deb". The result never holds a separator or starts with a dot.
[[nodiscard]] platform::Result<std::string> check_installer_name(std::string_view filename);

}  // namespace tovani
