#pragma once

// Values handed to a page ahead of its own scripts, written as script text.

#include <string>
#include <string_view>

namespace windows {

// x as a double-quoted script string literal: backslash, quote, NUL, tab, LF and CR escaped
// with a backslash; combining marks, controls, format, private-use, unassigned and separator
// characters (but the plain space) as \u{hex}; everything else as itself.
[[nodiscard]] std::string quote_script_string(std::string_view text);

}  // namespace windows
