/*
 * Opens a file for reading only if it is a regular file, not reached through a final symbolic
 * link, and owns the descriptor until destruction. Length and ReadAt use fstat and pread, so no
 * shared file position is involved. The share mode is ignored.
 */
#include "windows/shared_read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "windows/system_error.h"

namespace Kest::Windows {

namespace {

[[noreturn]] void Fail(int code, const std::string& what) {
  throw SystemError(code, what + ": " + SystemError::Describe(code));
}

}  // namespace

SharedReadFile::SharedReadFile(const std::string& path, FileShare /*share*/) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  handle_ = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (handle_ < 0) Fail(errno, "cannot open " + path);
  struct stat info {};
  // A failed fstat gives its errno; otherwise a regular file gives 0, a directory EISDIR, and
  // anything else EINVAL.
  int code = fstat(handle_, &info) != 0 ? errno
             : S_ISREG(info.st_mode)    ? 0
             : S_ISDIR(info.st_mode)    ? EISDIR
                                        : EINVAL;
  if (code != 0) {
    // The descriptor is closed here because the destructor does not run when the constructor
    // throws.
    close(handle_);
    // Named as the other files kest expects to be regular are.
    if (code == EINVAL) throw SystemError(code, "cannot open " + path + ": is not a regular file");
    Fail(code, "cannot open " + path);
  }
}

SharedReadFile::~SharedReadFile() { close(handle_); }

int64_t SharedReadFile::Length() const {
  struct stat info {};
  if (fstat(handle_, &info) != 0) Fail(errno, "cannot read the file length");
  return info.st_size;
}

// Returns the bytes pread delivered, which may be fewer than the buffer holds and is 0 at or past
// the end; interrupted reads are retried.
std::size_t SharedReadFile::ReadAt(int64_t offset, std::span<char> buffer) const {
  for (;;) {
    ssize_t got = pread(handle_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) Fail(errno, "cannot read the file");
  }
}

}  // namespace Kest::Windows
