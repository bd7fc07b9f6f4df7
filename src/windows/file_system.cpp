/*
 * Creates a chain of folders by recursing up to the nearest existing ancestor, then creating each
 * one downward.
 */
#include "windows/file_system.h"

#include "windows/path_util.h"

namespace Kest::Windows {

void FileSystem::CreateFolders(const std::string& path) {
  if (IsFolder(path)) return;
  std::string parent = PathUtil::Parent(path);
  if (parent != path) CreateFolders(parent);
  CreateFolder(path);
}

}  // namespace Kest::Windows
