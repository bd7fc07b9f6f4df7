#pragma once
// An install that failed in a way the installer expects. Restored() tells
// whether the installation that was there before is intact: nothing of it
// was changed yet, or it was put back from its backup. The error that caused
// the failure is nested (std::rethrow_if_nested).

#include <exception>
#include <stdexcept>
#include <string>

namespace Kest::Core::Install {

class InstallException : public std::runtime_error, public std::nested_exception {
 public:
  // Made while the causing error is being handled, so that it is nested.
  InstallException(const std::string& message, bool restored)
      : std::runtime_error(message), restored_(restored) {}

  bool Restored() const { return restored_; }

 private:
  bool restored_;
};

}  // namespace Kest::Core::Install
