#pragma once
// Folder creation for the services that write files (the index, the log),
// and the few questions they ask about files.

#include <cstdint>
#include <string>

namespace Kest::Windows {

class FileSystem {
 public:
  // Whether a folder exists at the path (links followed).
  static bool IsFolder(const std::string& path);
  // Whether a file that is not a folder exists at the path (links followed);
  // false as well when the path cannot be examined.
  static bool IsFile(const std::string& path);
  // Whether anything (file, folder, ...) exists at the path (links followed).
  static bool Exists(const std::string& path);
  // The size in bytes of the file at the path (links followed).
  // SystemError "cannot read the size of <path>: <reason>" when it has none.
  static int64_t FileSize(const std::string& path);
  // Creates one folder whose parent exists; an existing folder is fine.
  // SystemError "cannot create folder <path>: <reason>" otherwise.
  static void CreateFolder(const std::string& path);
  // Creates a folder (full path) and every missing folder above it.
  static void CreateFolders(const std::string& path);
};

}  // namespace Kest::Windows
