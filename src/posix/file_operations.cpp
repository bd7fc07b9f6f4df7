/*
 * Copies, moves and deletes files and folders on POSIX, turning every failure into a SystemError
 * whose text names the operation and the system's reason for the error code.
 */
#include "windows/file_operations.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "posix/regular_file.h"
#include "windows/system_error.h"

namespace Kest::Windows {

namespace {

[[noreturn]] void Fail(const std::string& what, int code) {
  throw SystemError(code, what + ": " + SystemError::Describe(code));
}

}  // namespace

void FileOperations::Copy(const std::string& source, const std::string& target, bool overwrite) {
  const std::string what = "cannot copy " + source + " to " + target;
  Posix::UniqueFd in = Posix::OpenRegularFile(source, O_RDONLY, 0, what);
  struct stat info {};
  if (fstat(in.Get(), &info) != 0) Fail(what, errno);
  // Permission bits plus the set-user, set-group and sticky bits, taken from the source for the
  // target.
  const mode_t mode = info.st_mode & 07777;
  // Without overwrite, O_EXCL makes an existing target fail with EEXIST instead of being replaced.
  const int flags = O_WRONLY | O_CREAT | (overwrite ? O_TRUNC : O_EXCL);
  Posix::UniqueFd out = Posix::OpenRegularFile(target, flags, mode, what);
  char buffer[65536];
  for (;;) {
    ssize_t got = read(in.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail(what, errno);
    if (got == 0) break;
    // write may take only part of the chunk, so this loops until all the bytes read are out.
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(out.Get(), buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) Fail(what, errno);
      done += put;
    }
  }
  // An overwritten target keeps its old bits unless told.
  if (fchmod(out.Get(), mode) != 0) Fail(what, errno);
  // Write errors can surface only at close, so its result is checked too.
  if (out.Close() != 0) Fail(what, errno);
}

void FileOperations::Move(const std::string& source, const std::string& target) {
  const std::string what = "cannot move " + source + " to " + target;
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return;
  // EINVAL or ENOSYS mean the flag or the call itself is unsupported; every other error is final.
  if (errno != EINVAL && errno != ENOSYS) Fail(what, errno);
  // A file system without the no-replace flag: look first, then rename.
  struct stat info {};
  if (lstat(target.c_str(), &info) == 0) Fail(what, EEXIST);
  if (rename(source.c_str(), target.c_str()) != 0) Fail(what, errno);
}

void FileOperations::Delete(const std::string& path) {
  // A file that is already missing counts as deleted.
  if (unlink(path.c_str()) == 0 || errno == ENOENT) return;
  Fail("cannot delete " + path, errno);
}

bool FileOperations::IsPlainFolder(const std::string& path) {
  struct stat info {};
  // Uses lstat, so a link to a folder is not a plain folder.
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void FileOperations::RemoveEmptyFolder(const std::string& path) {
  if (rmdir(path.c_str()) == 0) return;
  Fail("cannot delete " + path, errno);
}

}  // namespace Kest::Windows
