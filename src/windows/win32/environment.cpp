/*
 * Reads environment variables and locates the per-user and system folders the program uses,
 * converting between UTF-16 system strings and UTF-8. The index and install folders sit under the
 * local application-data folder, which is looked up anew on each call.
 */
#include <shlobj.h>
#include <windows.h>

#include "windows/environment.h"
#include "windows/interop/wide.h"
#include "windows/path_util.h"
#include "windows/system_error.h"

namespace Kest::Windows {

std::optional<std::string> Environment::Variable(const std::string& name) {
  std::wstring wide_name = Interop::ToWide(name);
  std::wstring value(256, L'\0');
  for (;;) {
    // Cleared first because a variable that exists but is empty also returns 0; only
    // ERROR_ENVVAR_NOT_FOUND then means absent, and any other zero result gives an empty string.
    SetLastError(ERROR_SUCCESS);
    DWORD length =
        GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // A result below the buffer size is the length copied, terminator excluded; otherwise it is
    // the size needed, e.g. 300 for a 299-character value in a 256-unit buffer, and the loop
    // retries.
    if (length < value.size()) {
      value.resize(length);
      return Interop::ToUtf8(value);
    }
    value.assign(length, L'\0');  // length is the size needed, terminator included
  }
}

std::string Environment::LocalAppData() {
  PWSTR folder = nullptr;
  HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
  if (FAILED(result)) {
    CoTaskMemFree(folder);
    int code = static_cast<int>(result);
    throw SystemError(
        code, "cannot find the local application-data folder: " + SystemError::Describe(code));
  }
  std::string path = Interop::ToUtf8(folder);
  CoTaskMemFree(folder);
  return path;
}

std::string Environment::IndexFolder() { return PathUtil::Join(LocalAppData(), "Kest"); }

std::string Environment::InstallFolder() {
  return PathUtil::Join(PathUtil::Join(LocalAppData(), "Programs"), "Kest");
}

const char* const Environment::InstallFolderText = "%LOCALAPPDATA%\\Programs\\Kest";
const char* const Environment::IndexFolderText = "%LOCALAPPDATA%\\Kest";

const char* const Environment::ProgramFileName = "kest.exe";

std::optional<std::string> Environment::SystemFolder() {
  wchar_t folder[MAX_PATH + 1];
  UINT length = GetSystemDirectoryW(folder, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return std::nullopt;
  return Interop::ToUtf8(std::wstring_view(folder, length));
}

}  // namespace Kest::Windows
