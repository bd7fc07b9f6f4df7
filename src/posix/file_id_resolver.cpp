#include "windows/file_id_resolver.h"

#include <fcntl.h>
#include <unistd.h>

#include "windows/system_error.h"

namespace Kest::Windows {

FileIdResolver::FileIdResolver(const std::string& path) {
  // Kept open for the same lifetime as on Windows, so that a missing or
  // unreadable mount point fails here on both platforms.
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw SystemError(SystemError::LastCode(), "cannot open " + path);
  root_ = fd;
  open_ = true;
}

// Opening by inode (open_by_handle_at) needs CAP_DAC_READ_SEARCH.
std::optional<std::string> FileIdResolver::TryGetPath(const FileId&) const { return std::nullopt; }

void FileIdResolver::Dispose() {
  if (!open_) return;
  open_ = false;
  close(root_);
}

}  // namespace Kest::Windows
