#pragma once
// The process's standard output as a plain byte stream, for when it is not a
// console (a pipe, a file). A reader that went away is a write failure like
// any other, so a search piped into `head` stops as soon as `head` has
// exited. POSIX relies on SIGPIPE being ignored (InitializeProcess), which
// turns that into EPIPE.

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

  // Writes all of bytes, waiting while a pipe is full; dropped when the
  // stream is unusable. Raises SystemError when writing fails: the reader of
  // its pipe is gone (EPIPE; Win32 errors 232, 109 and 233), the disk is
  // full, and so on.
  void Write(std::string_view bytes);

 private:
  NativeHandle handle_;
  bool usable_;
};

}  // namespace Kest::Windows
