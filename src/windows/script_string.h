#pragma once

// Values handed to a page as script text: ahead of its own scripts, or inside a script element
// of a page the shell writes.

#include <string>
#include <string_view>

namespace windows {

// x as a double-quoted script string literal that reads back as the text (ill-formed UTF-8 as
// U+FFFD) and may stand inside a script element: backslash, quote, NUL, tab, LF and CR escaped
// with a backslash, "<" as \u003c; combining marks, controls, format, private-use, unassigned
// and separator characters (but the plain space) as \u{hex}; everything else as itself.
[[nodiscard]] std::string quote_script_string(std::string_view text);

}  // namespace windows
