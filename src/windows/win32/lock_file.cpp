#include <windows.h>

#include "windows/interop/wide.h"
#include "windows/lock_file.h"
#include "windows/path_util.h"
#include "windows/system_error.h"

namespace Kest::Windows {

std::optional<LockFile> LockFile::TryAcquire(const std::string& path, const std::string&) {
  // Share nothing: a second opener fails with a sharing violation, and so
  // does deleting the file, which is why the guarded file needs no lock of
  // its own. The system deletes the file when the handle closes, even if the
  // process dies.
  HANDLE handle = CreateFileW(Interop::ToWide(PathUtil::ToExtendedLength(path)).c_str(),
                              GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    int code = SystemError::LastCode();
    if (code == ERROR_SHARING_VIOLATION) return std::nullopt;
    throw SystemError(code, "cannot open " + path + ": " + SystemError::Describe(code));
  }
  return LockFile(handle, nullptr, path);
}

void LockFile::Release() noexcept {
  if (!held_) return;
  held_ = false;
  CloseHandle(handle_);
}

}  // namespace Kest::Windows
