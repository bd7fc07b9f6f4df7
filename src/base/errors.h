#pragma once
// Failures shared by every layer. Messages are one line, lower case,
// without a final period, and are shown to the user as they stand.

#include <stdexcept>
#include <string>
#include <utility>

namespace Kest::Core {

// An operation refused in the state it found (for example an index of a
// schema version this program does not support). Commands that expect it
// report it as "kest: <message>".
class InvalidOperationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reading or writing a stream failed (the console refused output, a disk
// filled up). The system error behind it, where there is one, is nested.
class IoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file the operation needs does not exist; Path() names it.
class NotFoundError : public std::runtime_error {
 public:
  NotFoundError(const std::string& message, std::string path)
      : std::runtime_error(message), path_(std::move(path)) {}
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Work stopped because its cancellation token was cancelled. Commands that
// stop on the token return 130 themselves; one that lets this escape ends
// with exit code 1 and no message (when the token was indeed cancelled:
// cli/cancellation.h).
class OperationCanceledError : public std::runtime_error {
 public:
  OperationCanceledError() : std::runtime_error("the operation was canceled") {}
};

}  // namespace Kest::Core
