#pragma once
// The FileId of an existing file or folder. Windows: the volume's 128-bit
// file id. POSIX: the inode number (low half) and the device number (high half).

#include <string>

#include "windows/file_id.h"
#include "windows/native_handle.h"

namespace Kest::Windows {

class FileIdentity {
 public:
  // The id of the item behind an open handle; a SystemError with the
  // system's own text when the query fails.
  static FileId Of(NativeHandle handle);
  // The id of the item at the path itself, a link or reparse point not
  // followed; SystemError "cannot open <path>" when it cannot be opened.
  static FileId OfPath(const std::string& path);
};

}  // namespace Kest::Windows
