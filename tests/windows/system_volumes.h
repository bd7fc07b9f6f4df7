#pragma once
// What the Windows tests need to know about the system they run on.

#include <windows.h>

#include <optional>
#include <string>

namespace Kest::Windows::Testing {

// Wine exports wine_get_version from ntdll; Windows does not.
inline bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A drive letter with no volume behind it, as "Q:\".
inline std::optional<std::string> UnusedDriveRoot() {
  DWORD drives = GetLogicalDrives();
  for (char letter = 'Z'; letter >= 'D'; --letter) {
    if ((drives & (1u << (letter - 'A'))) == 0) return std::string(1, letter) + ":\\";
  }
  return std::nullopt;
}

inline constexpr const char* kWineHasNoJournal =
    "Wine keeps no change journal: its file systems answer every journal request with "
    "ERROR_NOT_SUPPORTED";

}  // namespace Kest::Windows::Testing
