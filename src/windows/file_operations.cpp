/*
 * Recursive delete and copy of folder trees, built on the single-item operations. A link to a
 * folder is not a plain folder, so it is handled as an item and never descended into.
 */
#include "windows/file_operations.h"

#include "windows/directory_listing.h"
#include "windows/file_system.h"
#include "windows/path_util.h"

namespace Kest::Windows {

void FileOperations::DeleteTree(const std::string& path) {
  if (!IsPlainFolder(path)) {
    Delete(path);
    return;
  }
  // Children go first so that the folder is empty when RemoveEmptyFolder runs.
  for (const DirectoryEntry& entry : DirectoryListing::List(path)) DeleteTree(entry.Path);
  RemoveEmptyFolder(path);
}

void FileOperations::CopyTree(const std::string& source, const std::string& target) {
  if (!IsPlainFolder(source)) {
    Copy(source, target, false);
    return;
  }
  // The target folder must exist before its entries are copied into it.
  FileSystem::CreateFolder(target);
  for (const DirectoryEntry& entry : DirectoryListing::List(source)) {
    CopyTree(entry.Path, PathUtil::Join(target, PathUtil::Name(entry.Path)));
  }
}

}  // namespace Kest::Windows
