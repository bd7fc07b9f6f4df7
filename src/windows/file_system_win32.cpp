/*
 * Win32 versions of the file-system queries and of folder creation. Each call converts the path
 * with PathUtil::ToExtendedLength and then to UTF-16 before passing it to the wide API. The
 * existence queries read attributes only and treat any failure as nothing being there.
 */
#include "windows/file_system.h"

#include <windows.h>

#include "windows/interop/wide.h"
#include "windows/path_util.h"
#include "windows/system_error.h"

namespace Kest::Windows {

bool FileSystem::IsFolder(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Interop::ToWide(PathUtil::ToExtendedLength(path)).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileSystem::IsFile(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Interop::ToWide(PathUtil::ToExtendedLength(path)).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FileSystem::Exists(const std::string& path) {
  return GetFileAttributesW(Interop::ToWide(PathUtil::ToExtendedLength(path)).c_str()) !=
         INVALID_FILE_ATTRIBUTES;
}

int64_t FileSystem::FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExW(Interop::ToWide(PathUtil::ToExtendedLength(path)).c_str(),
                           GetFileExInfoStandard, &data)) {
    // The high and low DWORDs are joined: high 1 and low 16 give 4294967312.
    return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) |
                                data.nFileSizeLow);
  }
  int code = SystemError::LastCode();
  throw SystemError(code, "cannot read the size of " + path + ": " + SystemError::Describe(code));
}

void FileSystem::CreateFolder(const std::string& path) {
  if (CreateDirectoryW(Interop::ToWide(PathUtil::ToExtendedLength(path)).c_str(), nullptr)) return;
  int code = SystemError::LastCode();
  // An existing name counts as success only when it is a folder; a file of that name still fails.
  if (code == ERROR_ALREADY_EXISTS && IsFolder(path)) return;
  throw SystemError(code, "cannot create folder " + path + ": " + SystemError::Describe(code));
}

}  // namespace Kest::Windows
