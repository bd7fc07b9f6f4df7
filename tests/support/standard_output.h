#pragma once
// Standard output or standard error redirected for a test, and the pipe to redirect it to;
// implemented in tests/posix/support/ and tests/windows/support/.

#include <string>
#include <vector>

#include "windows/native_handle.h"

namespace Kest::Testing {

enum class Stream { Output, Error };

// Puts a handle in place of standard output or standard error for the life
// of the object; one of NoHandles() leaves the process without that stream.
class StreamReplaced {
 public:
  StreamReplaced(Stream stream, Windows::NativeHandle handle);
  StreamReplaced(const StreamReplaced&) = delete;
  StreamReplaced& operator=(const StreamReplaced&) = delete;
  ~StreamReplaced();

 private:
  Stream stream_;
  Windows::NativeHandle saved_;
};

class StdoutReplaced : public StreamReplaced {
 public:
  explicit StdoutReplaced(Windows::NativeHandle handle) : StreamReplaced(Stream::Output, handle) {}
};

// An anonymous pipe; the ends still open close with it.
class Pipe {
 public:
  Pipe();
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe();

  Windows::NativeHandle Reader() const { return reader_; }
  Windows::NativeHandle Writer() const { return writer_; }
  void CloseReader();
  // Closes the writer and gives everything written to the pipe.
  std::string ReadAll();

  // Whether a write to a pipe whose reader has gone fails here, as it does
  // on Windows and POSIX; Wine reports no failure.
  static bool ReportsAGoneReader();

 private:
  Windows::NativeHandle reader_;
  Windows::NativeHandle writer_;
};

// The values that stand for no handle at all: -1 on POSIX; null and
// INVALID_HANDLE_VALUE on Windows.
std::vector<Windows::NativeHandle> NoHandles();

}  // namespace Kest::Testing
