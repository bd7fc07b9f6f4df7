#include "windows/shared_read_file.h"

namespace Kest::Windows {

std::string SharedReadFile::ReadUpTo(int64_t length) const {
  std::string bytes;
  ReadUpTo(length, bytes);
  return bytes;
}

void SharedReadFile::ReadUpTo(int64_t length, std::string& bytes) const {
  // Only the growth is zeroed, and nothing is copied when the buffer grows:
  // the reads overwrite the old bytes.
  auto size = static_cast<std::size_t>(length);
  if (bytes.capacity() < size) bytes.clear();
  bytes.resize(size);
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    std::size_t got =
        ReadAt(static_cast<int64_t>(filled), std::span<char>(bytes).subspan(filled));
    if (got == 0) break;
    filled += got;
  }
  bytes.resize(filled);
}

}  // namespace Kest::Windows
