#pragma once
// A file opened read-only. Indexing shares it with other programs for
// reading, writing, renaming and deleting; search shares it for reading
// only, so a file that another program holds open for writing cannot be
// opened there (Windows). Identity and length are taken through the same
// handle, so they describe the bytes that are read.
//
// POSIX opens without following a final link and without blocking, then
// refuses anything that is not a regular file: a FIFO, socket or device is
// never read. It has no sharing modes: every open shares everything.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "windows/native_handle.h"

namespace Kest::Windows {

// What other openers of the file may do while it is open.
enum class FileShare {
  ReadWriteDelete,
  Read,
};

class SharedReadFile {
 public:
  // SystemError "cannot open <path>" (with the system's reason) when the
  // file cannot be opened or is not a regular file.
  explicit SharedReadFile(const std::string& path, FileShare share = FileShare::ReadWriteDelete);
  SharedReadFile(const SharedReadFile&) = delete;
  SharedReadFile& operator=(const SharedReadFile&) = delete;
  ~SharedReadFile();

  NativeHandle Handle() const { return handle_; }
  // The length now, through the handle; SystemError on failure.
  int64_t Length() const;
  // Reads at the offset into the buffer; 0 at the end of the file.
  // SystemError on failure.
  std::size_t ReadAt(int64_t offset, std::span<char> buffer) const;
  // Reads at the offset until the buffer is full or the file ends; the
  // bytes read. SystemError on failure.
  std::size_t ReadFull(int64_t offset, std::span<char> buffer) const;
  // The bytes from the start, at most length of them: a file that grows
  // meanwhile is read to that length, one that shrinks to where it now ends.
  std::string ReadUpTo(int64_t length) const;

 private:
  NativeHandle handle_;
};

}  // namespace Kest::Windows
