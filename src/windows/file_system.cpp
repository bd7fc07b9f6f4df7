#include "windows/file_system.h"

#include "windows/path_util.h"

namespace Kest::Windows {

void FileSystem::CreateDirectories(const std::string& path) {
  if (IsDirectory(path)) return;
  std::string parent = PathUtil::Parent(path);
  if (parent != path) CreateDirectories(parent);
  CreateDirectory(path);
}

}  // namespace Kest::Windows
