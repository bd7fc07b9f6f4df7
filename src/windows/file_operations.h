#pragma once
// Copying, moving and deleting files and folders, as installing and
// uninstalling need them. Every failure is a SystemError naming the item and
// the system's reason.

#include <string>

namespace Kest::Windows {

class FileOperations {
 public:
  // Copies a file's bytes to the target. POSIX also gives the target the
  // source's permission bits, so a copied program stays executable. Without
  // overwrite an existing target is an error.
  static void Copy(const std::string& source, const std::string& target, bool overwrite);
  // Renames a file or folder within its volume, never replacing an existing target.
  static void Move(const std::string& source, const std::string& target);
  // Deletes a file or a link (to a file or a folder); a missing one is no error.
  static void Delete(const std::string& path);
  // Removes an empty folder (or a link to a folder, Windows); fails when
  // anything is left in it.
  static void RemoveEmptyFolder(const std::string& path);

  // Whether a folder that is not itself a link exists at the path.
  static bool IsPlainFolder(const std::string& path);

  // Deletes a folder with everything in it, or the file or link at the
  // path; a missing one is no error. Links are removed, never followed, so
  // nothing outside the folder is touched.
  static void DeleteTree(const std::string& path);
  // Copies a file, or a folder with everything in it, to a new target,
  // never overwriting.
  static void CopyTree(const std::string& source, const std::string& target);
};

}  // namespace Kest::Windows
