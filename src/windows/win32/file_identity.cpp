#include <windows.h>

#include <cstring>

#include "windows/file_identity.h"
#include "windows/interop/wide.h"
#include "windows/path_util.h"
#include "windows/system_error.h"

namespace Kest::Windows {

FileId FileIdentity::Of(NativeHandle handle) {
  FILE_ID_INFO info{};
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &info, sizeof info)) {
    return FileId::FromBytes(std::as_bytes(std::span(info.FileId.Identifier)));
  }
  int code = SystemError::LastCode();
  // A file system without 128-bit ids may refuse FileIdInfo; its 64-bit file
  // index is then the identity, in the low half as a version-2 journal record has it.
  BY_HANDLE_FILE_INFORMATION basic{};
  if (GetFileInformationByHandle(handle, &basic)) {
    return FileId((static_cast<uint64_t>(basic.nFileIndexHigh) << 32) | basic.nFileIndexLow, 0);
  }
  throw SystemError(code, SystemError::Describe(code));
}

FileId FileIdentity::OfPath(const std::string& path) {
  HANDLE handle =
      CreateFileW(Interop::ToWide(PathUtil::ToExtendedLength(path)).c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    throw SystemError(SystemError::LastCode(), "cannot open " + path);
  struct Closer {
    HANDLE h;
    ~Closer() { CloseHandle(h); }
  } closer{handle};
  return Of(handle);
}

}  // namespace Kest::Windows
