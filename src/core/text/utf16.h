#pragma once
// Text is UTF-8 inside the program, but some limits and orders are defined in
// UTF-16 code units; these count and compare as if the text were UTF-16. A
// byte that is not valid UTF-8 counts as one unit (it would become U+FFFD).

#include <cstddef>
#include <string_view>

namespace Kest::Core::Text {

// Number of UTF-16 code units the text would take.
std::size_t Utf16Length(std::string_view text);

// True when a sorts before b in ordinal UTF-16 code-unit order (which differs
// from UTF-8 byte order for U+E000..U+FFFF against supplementary characters).
bool Utf16Less(std::string_view a, std::string_view b);

}  // namespace Kest::Core::Text
