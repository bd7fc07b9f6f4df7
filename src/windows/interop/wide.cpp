/*
 * Converts between UTF-8 and UTF-16 with two passes of the Win32 converter: the first pass
 * measures the output length, and the second pass fills a buffer of exactly that size.
 */
#include <windows.h>

#include "windows/interop/wide.h"

namespace Kest::Windows::Interop {

std::wstring ToWide(std::string_view utf8) {
  std::wstring out;
  ToWide(utf8, out);
  return out;
}

void ToWide(std::string_view utf8, std::wstring& out) {
  // Cleared first, so out holds only the new text while keeping its capacity for reuse.
  out.clear();
  // Empty input returns early, because the converter fails on a length of zero.
  if (utf8.empty()) return;
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  out.resize(static_cast<size_t>(n));
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
}

std::string ToUtf8(std::wstring_view utf16) {
  // Same early return as ToWide, for the same reason.
  if (utf16.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

}  // namespace Kest::Windows::Interop
