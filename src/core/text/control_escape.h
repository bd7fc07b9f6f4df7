#pragma once
// Control characters made visible, for text that must stay on one line and
// must not drive a terminal: C0 controls and DEL as "\t", "\n", "\r" or
// "\xHH", the C1 controls (U+0080..U+009F) as "\u00HH". Everything else,
// backslashes included, stays as it is.

#include <string>
#include <string_view>

namespace Kest::Core::Text {

std::string EscapeControls(std::string_view text);

}  // namespace Kest::Core::Text
