#pragma once
// Comparison ignoring case: the invariant simple upper-case mapping of every
// code point, never the user's locale. Bytes that are not valid UTF-8 are kept
// as they are, so such texts still compare, byte for byte.

#include <string>
#include <string_view>

namespace Kest::Core::Text {

// The text with every code point replaced by its simple upper-case mapping;
// two texts are equal ignoring case exactly when their upper-case forms are equal.
std::string UpperInvariant(std::string_view text);

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace Kest::Core::Text
