#include "windows/standard_error.h"

#include <mutex>
#include <string>

namespace Kest::Windows {

namespace {

// Guards line_open together with the write that sets it, so that a line
// from another thread never lands between the check and the write.
std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

bool line_open = false;

void Track(std::string_view text) {
  if (!text.empty()) line_open = text.back() != '\n' && text.back() != '\r';
}

}  // namespace

void StandardError::Write(std::string_view text) {
  std::lock_guard guard(Lock());
  WriteBytes(text);
  Track(text);
}

void StandardError::WriteLines(std::string_view lines) {
  std::lock_guard guard(Lock());
  if (line_open && !lines.empty()) {
    WriteBytes("\n" + std::string(lines));
  } else {
    WriteBytes(lines);
  }
  Track(lines);
}

}  // namespace Kest::Windows
