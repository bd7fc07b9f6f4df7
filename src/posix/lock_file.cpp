#include "windows/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "posix/regular_file.h"
#include "windows/system_error.h"

namespace Kest::Windows {

namespace {

[[noreturn]] void Fail(int code, const std::string& path) {
  throw SystemError(code, "cannot open " + path + ": " + SystemError::Describe(code));
}

// Opens or creates the file and takes an exclusive flock on it; -1 when
// another holder has it.
int OpenLocked(const std::string& path, int access, mode_t mode) {
  for (;;) {
    int fd = Posix::OpenRegularFile(path, access | O_CREAT, mode, "cannot open " + path).Release();
    int locked;
    do locked = flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      int code = errno;
      close(fd);
      if (code == EWOULDBLOCK) return -1;
      Fail(code, path);
    }
    // A holder may unlink the file before it closes it, so the file we
    // locked may be one that is already gone from the path; then the next
    // opener makes a fresh one and we must lock that instead.
    struct stat held {};
    struct stat named {};
    if (fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      return fd;
    }
    close(fd);
  }
}

}  // namespace

std::optional<LockFile> LockFile::TryAcquire(const std::string& path, const std::string& guarded) {
  // The guarded file first, so that a lock file at the path means both are
  // held. Read-only is enough for flock, and a read-only database still
  // gets SQLite's own answer; 0644 is the mode SQLite creates one with.
  // A guarded file that cannot be opened at all (a folder, no permission)
  // cannot be opened by SQLite either, which then says why in its own words.
  // A FIFO or device there is the exception: SQLite would wait at its first
  // read for good.
  int guard = -1;
  try {
    if (!guarded.empty()) guard = OpenLocked(guarded, O_RDONLY, 0644);
    if (!guarded.empty() && guard < 0) return std::nullopt;
  } catch (const SystemError&) {
    struct stat info {};
    if (stat(guarded.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
      throw;
  }
  int handle;
  try {
    handle = OpenLocked(path, O_RDWR, 0666);
  } catch (...) {
    if (guard >= 0) close(guard);
    throw;
  }
  if (handle < 0) {
    if (guard >= 0) close(guard);
    return std::nullopt;
  }
  return LockFile(handle, guard, path);
}

void LockFile::Release() noexcept {
  if (!held_) return;
  held_ = false;
  // Unlink while still locked: nobody can lock this file and believe it is the current one.
  unlink(path_.c_str());
  close(handle_);
  if (guard_ >= 0) close(guard_);
}

}  // namespace Kest::Windows
