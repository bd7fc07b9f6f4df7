/*
 * Win32 side of SystemError: reads the thread's last error code, sorts stored codes into the
 * categories callers test for, and turns a code into the system's message text.
 */
#include <windows.h>

#include "windows/interop/wide.h"
#include "windows/system_error.h"

namespace Kest::Windows {

int SystemError::LastCode() { return static_cast<int>(GetLastError()); }

bool SystemError::IsNotFound() const {
  return code_ == ERROR_FILE_NOT_FOUND || code_ == ERROR_PATH_NOT_FOUND;
}

bool SystemError::IsAccessDenied() const { return code_ == ERROR_ACCESS_DENIED; }
bool SystemError::IsPathTooLong() const { return code_ == ERROR_FILENAME_EXCED_RANGE; }
bool SystemError::IsDiskFull() const {
  return code_ == ERROR_DISK_FULL || code_ == ERROR_HANDLE_DISK_FULL;
}

// The pipe is being closed, broken, or no longer connected.
bool SystemError::IsReaderGone() const {
  return code_ == ERROR_NO_DATA || code_ == ERROR_BROKEN_PIPE || code_ == ERROR_PIPE_NOT_CONNECTED;
}

std::string SystemError::SystemText(int code) {
  wchar_t buffer[512];
  // The message is cut to 512 characters; when FormatMessageW fails, length is 0 and the result is
  // an empty string.
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(code), 0, buffer, 512, nullptr);
  return Interop::ToUtf8(std::wstring_view(buffer, length));
}

}  // namespace Kest::Windows
