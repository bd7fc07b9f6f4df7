#pragma once
// A failed system call: the platform's error code of the call (a Win32 error
// code on Windows, errno on POSIX) and a one-line message. Callers that
// expect such failures catch exactly this type.

#include <stdexcept>
#include <string>

namespace Kest::Windows {

class SystemError : public std::runtime_error {
 public:
  SystemError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}

  int Code() const { return code_; }
  // Whether the call failed because the item, or a folder on its path, does
  // not exist (platform).
  bool IsNotFound() const;
  // Whether the call was refused for lack of access (platform).
  bool IsAccessDenied() const;
  // Whether the call failed because the path is longer than the system
  // allows (platform).
  bool IsPathTooLong() const;
  // Whether the call wrote to a pipe whose reader has gone (platform).
  bool IsReaderGone() const;
  // Whether the call needed room the disk (or the user's quota) no longer
  // has (platform).
  bool IsDiskFull() const;

  // The error code the calling thread's last failed system call left behind.
  static int LastCode();
  // The system's own text for a code, tidied to one line without a final period.
  static std::string Describe(int code);

 private:
  // The system's text as it comes (platform).
  static std::string SystemText(int code);

  int code_;
};

}  // namespace Kest::Windows
