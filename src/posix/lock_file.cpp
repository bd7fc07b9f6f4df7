#include "windows/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "windows/system_error.h"

namespace Kest::Windows {

namespace {

[[noreturn]] void Fail(int code, const std::string& path) {
  throw SystemError(code, "cannot open " + path + ": " + SystemError::Describe(code));
}

}  // namespace

std::optional<LockFile> LockFile::TryAcquire(const std::string& path) {
  for (;;) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) Fail(errno, path);
    int locked;
    do locked = flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      int code = errno;
      close(fd);
      if (code == EWOULDBLOCK) return std::nullopt;
      Fail(code, path);
    }
    // A holder unlinks the file before it closes it, so the file we locked
    // may be one that is already gone from the path; then the next opener
    // makes a fresh one and we must lock that instead.
    struct stat held {};
    struct stat named {};
    if (fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      return LockFile(fd, path);
    }
    close(fd);
  }
}

void LockFile::Release() noexcept {
  if (!held_) return;
  held_ = false;
  // Unlink while still locked: nobody can lock this file and believe it is the current one.
  unlink(path_.c_str());
  close(handle_);
}

}  // namespace Kest::Windows
