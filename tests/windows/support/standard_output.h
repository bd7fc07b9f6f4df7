#pragma once
// Standard output redirected for a test.

#include <windows.h>

namespace Kest::Testing {

// Puts a handle in place of standard output for the life of the object.
class StdoutReplaced {
 public:
  explicit StdoutReplaced(HANDLE handle) : saved_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    SetStdHandle(STD_OUTPUT_HANDLE, handle);
  }
  ~StdoutReplaced() { SetStdHandle(STD_OUTPUT_HANDLE, saved_); }

 private:
  HANDLE saved_;
};

}  // namespace Kest::Testing
