#pragma once
// Control characters made visible, for text that must stay on one line and
// must not drive a terminal (a name shown on one, an update-log entry). A
// file name may hold any character, and written raw to a terminal a control
// character in it would move the cursor, retitle the window or fake a line:
//   BEL BS TAB LF VT FF CR     \a \b \t \n \v \f \r
//   other C0 characters, DEL   \xHH (ESC is \x1b)
//   C1 characters U+0080-009F  \u0080 .. \u009f
//   a byte that is not UTF-8   \xHH
// Hexadecimal digits are lower case; a backslash is left as it stands, as
// every Windows path holds them. Output to a file or a pipe keeps names
// exactly, so that names read back from it are the real ones.

#include <string>
#include <string_view>

namespace Kest::Core::Text {

// The text with every control character written as above.
std::string EscapeControls(std::string_view utf8);

}  // namespace Kest::Core::Text
