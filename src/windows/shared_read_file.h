#pragma once
// A file opened for indexing: read-only, while other programs keep reading,
// writing, renaming and deleting it. Identity and length are taken through
// the same handle, so they describe the bytes that are read.
//
// POSIX opens without following a final link and without blocking, then
// refuses anything that is not a regular file: a FIFO, socket or device is
// never read.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "windows/native_handle.h"

namespace Kest::Windows {

class SharedReadFile {
 public:
  // SystemError "cannot open <path>" (with the system's reason) when the
  // file cannot be opened or is not a regular file.
  explicit SharedReadFile(const std::string& path);
  SharedReadFile(const SharedReadFile&) = delete;
  SharedReadFile& operator=(const SharedReadFile&) = delete;
  ~SharedReadFile();

  NativeHandle Handle() const { return handle_; }
  // The length now, through the handle; SystemError on failure.
  int64_t Length() const;
  // Reads at the offset into the buffer; 0 at the end of the file.
  // SystemError on failure.
  std::size_t ReadAt(int64_t offset, std::span<char> buffer) const;

 private:
  NativeHandle handle_;
};

}  // namespace Kest::Windows
