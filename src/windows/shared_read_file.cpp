/*
 * Builds whole reads from ReadAt, which may return fewer bytes than asked.
 */
#include "windows/shared_read_file.h"

namespace Kest::Windows {

std::size_t SharedReadFile::ReadFull(int64_t offset, std::span<char> buffer) const {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    std::size_t got = ReadAt(offset + static_cast<int64_t>(filled), buffer.subspan(filled));
    if (got == 0) break;
    filled += got;
  }
  return filled;
}

std::string SharedReadFile::ReadUpTo(int64_t length) const {
  std::string bytes(static_cast<std::size_t>(length), '\0');
  // A file shorter than length leaves the string cut to the bytes read.
  bytes.resize(ReadFull(0, bytes));
  return bytes;
}

}  // namespace Kest::Windows
