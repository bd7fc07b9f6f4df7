/*
 * Copies, moves and deletes files and removes empty folders, raising SystemError with the path and
 * the system's description when an operation fails. Every path is turned into its extended-length
 * wide form first.
 */
#include <windows.h>

#include "windows/file_operations.h"
#include "windows/interop/wide.h"
#include "windows/path_util.h"
#include "windows/system_error.h"

namespace Kest::Windows {

namespace {

std::wstring Native(const std::string& path) {
  return Interop::ToWide(PathUtil::ToExtendedLength(path));
}

// Must be reached straight after the failing call, since it reads the thread's last error code.
[[noreturn]] void Fail(const std::string& what) {
  int code = SystemError::LastCode();
  throw SystemError(code, what + ": " + SystemError::Describe(code));
}

}  // namespace

void FileOperations::Copy(const std::string& source, const std::string& target, bool overwrite) {
  // CopyFileW's third argument means fail if the target exists, hence the inverted flag.
  if (CopyFileW(Native(source).c_str(), Native(target).c_str(), overwrite ? FALSE : TRUE)) return;
  Fail("cannot copy " + source + " to " + target);
}

void FileOperations::Move(const std::string& source, const std::string& target) {
  // Without MOVEFILE_REPLACE_EXISTING an existing target is an error.
  if (MoveFileExW(Native(source).c_str(), Native(target).c_str(), 0)) return;
  Fail("cannot move " + source + " to " + target);
}

void FileOperations::Delete(const std::string& path) {
  std::wstring native = Native(path);
  if (DeleteFileW(native.c_str())) return;
  DWORD code = GetLastError();
  // A missing file or folder counts as deleted, so Delete succeeds on absent paths.
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return;
  // A junction or folder link is removed as a folder; its target stays.
  DWORD attributes = GetFileAttributesW(native.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && RemoveDirectoryW(native.c_str())) {
    return;
  }
  // Restores DeleteFileW's error so the message describes the deletion failure, not the later
  // attribute or removal calls.
  SetLastError(code);
  Fail("cannot delete " + path);
}

// True only for a folder that is not a reparse point, so junctions and folder links are excluded.
bool FileOperations::IsPlainFolder(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Native(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

void FileOperations::RemoveEmptyFolder(const std::string& path) {
  if (RemoveDirectoryW(Native(path).c_str())) return;
  Fail("cannot delete " + path);
}

}  // namespace Kest::Windows
