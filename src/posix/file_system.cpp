#include "windows/file_system.h"

#include <sys/stat.h>

#include <cerrno>

#include "windows/system_error.h"

namespace Kest::Windows {

bool FileSystem::IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileSystem::IsFile(const std::string& path) {
  // Only a regular file: opening a FIFO or a device could block or read anything.
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool FileSystem::Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

int64_t FileSystem::FileSize(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) return info.st_size;
  int code = errno;
  throw SystemError(code, "cannot read the size of " + path + ": " + SystemError::Describe(code));
}

void FileSystem::CreateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) return;
  int code = errno;
  if (code == EEXIST && IsFolder(path)) return;
  throw SystemError(code, "cannot create folder " + path + ": " + SystemError::Describe(code));
}

}  // namespace Kest::Windows
