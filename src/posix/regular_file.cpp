#include "posix/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "windows/system_error.h"

namespace Kest::Windows::Posix {

namespace {

[[noreturn]] void Fail(const std::string& what, int code) {
  throw SystemError(code, what + ": " + SystemError::Describe(code));
}

[[noreturn]] void Refuse(const std::string& what, mode_t mode) {
  if (S_ISDIR(mode)) Fail(what, EISDIR);
  throw SystemError(EINVAL, what + ": is not a regular file");
}

}  // namespace

UniqueFd OpenRegularFile(const std::string& path, int flags, mode_t mode, const std::string& what) {
  struct stat info {};
  // Not even opened: opening a device may act on it.
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) Refuse(what, info.st_mode);
  UniqueFd fd(open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode));
  if (!fd.Valid()) {
    // ENXIO: a FIFO put there since the look, opened for writing without a reader.
    if (errno == ENXIO) Refuse(what, S_IFIFO);
    Fail(what, errno);
  }
  if (fstat(fd.Get(), &info) != 0) Fail(what, errno);
  if (!S_ISREG(info.st_mode)) Refuse(what, info.st_mode);
  const int status = fcntl(fd.Get(), F_GETFL);
  if (status < 0 || fcntl(fd.Get(), F_SETFL, status & ~O_NONBLOCK) != 0) Fail(what, errno);
  return fd;
}

}  // namespace Kest::Windows::Posix
