#pragma once
// Names as a terminal shows them. A file name may hold any character, and
// written raw to a terminal a control character in it would move the
// cursor, retitle the window or fake a line; so where a terminal shows a
// name, each control character is written visibly instead:
//   BEL BS TAB LF VT FF CR     \a \b \t \n \v \f \r
//   other C0 characters, DEL   \xHH (ESC is \x1b)
//   C1 characters U+0080-009F  \u0080 .. \u009f
//   a byte that is not UTF-8   \xHH
// Hexadecimal digits are lower case; a backslash is left as it stands, as
// every Windows path holds them. Output to a file or a pipe keeps the bytes
// exactly, so that names read back from it are the real ones.

#include <string>
#include <string_view>

namespace Kest::Cli::Output {

// The text with every control character written as above.
std::string VisibleControls(std::string_view utf8);

}  // namespace Kest::Cli::Output
