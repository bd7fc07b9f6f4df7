#pragma once
// The process's standard output as a plain byte stream, for when it is not a
// console (a pipe, a file). A reader that went away is no failure: the bytes
// are dropped and writing goes on, so a search piped into `head` runs to its
// end. POSIX relies on SIGPIPE being ignored (InitializeProcess).

#include <string_view>

#include "windows/native_handle.h"

namespace Kest::Windows {

class StdoutStream {
 public:
  // The process's standard-output handle (file descriptor 1 on POSIX),
  // borrowed: it stays open after the stream is gone.
  static StdoutStream Open();
  // Any open handle, borrowed in the same way.
  explicit StdoutStream(NativeHandle handle);

  // False when there is no handle, or it is closed or open for reading only
  // (a zero-byte write tells); such a stream discards what it is given.
  bool Usable() const { return usable_; }

  // Writes all of bytes, waiting while a pipe is full. Dropped without error
  // when the stream is unusable or the reader of its pipe is gone (EPIPE;
  // Win32 errors 232, 109 and 233). Raises SystemError on any other failure,
  // such as a full disk.
  void Write(std::string_view bytes);

 private:
  NativeHandle handle_;
  bool usable_;
};

}  // namespace Kest::Windows
