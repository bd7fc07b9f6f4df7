#pragma once
// A temporary folder tree for tests, built from relative paths with "/"
// separators, removed with all it holds when the object goes.

#include <string>
#include <string_view>

#include "support/temp_folder.h"

namespace Kest::Testing {

class FileTree {
 public:
  // The root folder's full path.
  const std::string& Root() const { return temp_.Path(); }
  // The full path of relative under the root; "" is the root itself.
  std::string At(std::string_view relative) const;
  // Writes the file, making the folders above it.
  std::string Write(std::string_view relative, std::string_view bytes) const;
  // Makes the folder and those above it.
  std::string Folder(std::string_view relative) const;
  // Removes the file or folder with all it holds.
  void Remove(std::string_view relative) const;

 private:
  TempFolder temp_;
};

}  // namespace Kest::Testing
