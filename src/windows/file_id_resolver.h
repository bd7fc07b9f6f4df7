#pragma once
// Finds the current path of a file or folder from its FileId on one volume.
// Windows: the volume's root folder stays open as the hint that OpenFileById
// needs. POSIX: an unprivileged process cannot open an item by inode, so
// TryGetPath always gives none; nothing there asks, since only the change
// journal names items by id and POSIX volumes have none.

#include <optional>
#include <string>
#include <string_view>

#include "windows/file_id.h"
#include "windows/native_handle.h"

namespace Kest::Windows {

class FileIdResolver {
 public:
  // Opens the folder at path, the volume's mount point; SystemError
  // "cannot open <path>" when it cannot be opened.
  explicit FileIdResolver(const std::string& path);
  FileIdResolver(const FileIdResolver&) = delete;
  FileIdResolver& operator=(const FileIdResolver&) = delete;
  ~FileIdResolver() { Dispose(); }

  // The item's full path without the "\\?\" prefix, or none when the item is
  // gone, cannot be opened or its name cannot be read. Never throws for those.
  std::optional<std::string> TryGetPath(const FileId& id) const;

  // Closes the root folder; TryGetPath gives none afterwards.
  void Dispose();

  // A final path name in the plain form: "\\?\UNC\server\share\f" gives
  // "\\server\share\f", "\\?\C:\a" gives "C:\a", anything else is kept.
  static std::string StripPrefix(std::string_view name) {
    if (name.starts_with("\\\\?\\UNC\\")) return "\\\\" + std::string(name.substr(8));
    if (name.starts_with("\\\\?\\")) return std::string(name.substr(4));
    return std::string(name);
  }

 private:
  NativeHandle root_{};
  bool open_ = false;
};

}  // namespace Kest::Windows
