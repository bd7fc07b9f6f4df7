#include <windows.h>

#include <cstdio>
#include <string>

#include "windows/interop/wide.h"
#include "windows/standard_error.h"

namespace Kest::Windows {

namespace {

HANDLE Handle() { return GetStdHandle(STD_ERROR_HANDLE); }

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// Console lines end with CR LF.
std::string WithCrLf(std::string_view text) {
  std::string lines;
  lines.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) lines += '\r';
    lines += text[i];
  }
  return lines;
}

}  // namespace

bool StandardError::IsTerminal() { return IsConsole(Handle()); }

std::optional<int> StandardError::Width() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(Handle(), &info) || info.dwSize.X <= 0) return std::nullopt;
  return info.dwSize.X;
}

void StandardError::WriteBytes(std::string_view text) {
  std::fflush(stderr);
  HANDLE handle = Handle();
  std::string lines = WithCrLf(text);
  // The console takes UTF-16 whatever its code page; a file or pipe gets the
  // UTF-8 bytes. A failed write has nowhere left to be reported.
  if (IsConsole(handle)) {
    std::wstring wide = Interop::ToWide(lines);
    const wchar_t* next = wide.data();
    DWORD left = static_cast<DWORD>(wide.size());
    while (left > 0) {
      DWORD written = 0;
      if (!WriteConsoleW(handle, next, left, &written, nullptr) || written == 0) return;
      next += written;
      left -= written;
    }
    return;
  }
  const char* next = lines.data();
  DWORD left = static_cast<DWORD>(lines.size());
  while (left > 0) {
    DWORD written = 0;
    if (!WriteFile(handle, next, left, &written, nullptr) || written == 0) return;
    next += written;
    left -= written;
  }
}

}  // namespace Kest::Windows
