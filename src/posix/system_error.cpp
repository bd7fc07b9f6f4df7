/*
 * Answers SystemError's portable questions with POSIX errno values: each Is check groups the codes
 * that mean one condition, and SystemText takes its wording from strerror.
 */
#include "windows/system_error.h"

#include <cerrno>
#include <cstring>

namespace Kest::Windows {

int SystemError::LastCode() { return errno; }

bool SystemError::IsNotFound() const { return code_ == ENOENT || code_ == ENOTDIR; }

bool SystemError::IsAccessDenied() const {
  return code_ == EACCES || code_ == EPERM || code_ == EROFS;
}
bool SystemError::IsPathTooLong() const { return code_ == ENAMETOOLONG; }
bool SystemError::IsReaderGone() const { return code_ == EPIPE; }
// A spent disk quota counts as a full disk.
bool SystemError::IsDiskFull() const { return code_ == ENOSPC || code_ == EDQUOT; }

std::string SystemError::SystemText(int code) { return std::strerror(code); }

}  // namespace Kest::Windows
