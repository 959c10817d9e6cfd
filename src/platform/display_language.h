#pragma once

// The user's display language, as the primary language of the message locale.

#include <string>

namespace platform {

// The lower-case language code of the user's message locale ("fa" for "fa_IR.UTF-8"), from
// LANGUAGE, LC_ALL, LC_MESSAGES and LANG in gettext's order; empty for the "C" and "POSIX"
// locales and when none is set.
[[nodiscard]] std::string display_language();

}  // namespace platform
