#pragma once
// A failed system call: the platform's error code of the call and a one-line
// message. Callers that expect such failures catch exactly this type.

#include <stdexcept>
#include <string>

namespace Kest::Windows {

class SystemError : public std::runtime_error {
 public:
  SystemError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}

  int Code() const { return code_; }

 private:
  int code_;
};

}  // namespace Kest::Windows
