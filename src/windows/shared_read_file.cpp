#include "windows/shared_read_file.h"

namespace Kest::Windows {

std::string SharedReadFile::ReadUpTo(int64_t length) const {
  std::string bytes(static_cast<std::size_t>(length), '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    std::size_t got =
        ReadAt(static_cast<int64_t>(filled), std::span<char>(bytes).subspan(filled));
    if (got == 0) break;
    filled += got;
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace Kest::Windows
