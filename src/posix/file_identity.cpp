#include "windows/file_identity.h"

#include <sys/stat.h>

#include <cerrno>

#include "windows/system_error.h"

namespace Kest::Windows {

namespace {

// Inode and device together are unique on the system and survive renames
// within the file system.
FileId FromStat(const struct stat& info) {
  return FileId(static_cast<uint64_t>(info.st_ino), static_cast<uint64_t>(info.st_dev));
}

}  // namespace

FileId FileIdentity::Of(NativeHandle handle) {
  struct stat info {};
  if (fstat(handle, &info) != 0) {
    int code = errno;
    throw SystemError(code, SystemError::Describe(code));
  }
  return FromStat(info);
}

FileId FileIdentity::OfPath(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) throw SystemError(errno, "cannot open " + path);
  return FromStat(info);
}

}  // namespace Kest::Windows
