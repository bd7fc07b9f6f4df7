#pragma once
// Failures shared by every subsystem. Messages are one line, lower case,
// without a final period, and are shown to the user as they stand.

#include <stdexcept>

namespace Kest::Core {

// An operation refused in the state it found (for example an index of a
// schema version this program does not support). Commands that expect it
// report it as "kest: <message>".
class InvalidOperationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The caller's cancellation token was triggered; the operation stopped
// between two items and left what it had done in place.
class OperationCanceledError : public std::runtime_error {
 public:
  OperationCanceledError() : std::runtime_error("the operation was canceled") {}
};

}  // namespace Kest::Core
