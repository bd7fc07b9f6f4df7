#pragma once
// UTF-8 <-> UTF-16 at the Win32 boundary: the program's text is UTF-8, the
// system's is UTF-16. Invalid input becomes U+FFFD rather than failing.

#include <string>
#include <string_view>

namespace Kest::Windows::Interop {

std::wstring ToWide(std::string_view utf8);
// The same into out, whose storage is reused.
void ToWide(std::string_view utf8, std::wstring& out);
std::string ToUtf8(std::wstring_view utf16);

}  // namespace Kest::Windows::Interop
