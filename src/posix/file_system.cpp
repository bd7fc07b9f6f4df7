/*
 * Answers questions about paths and makes small changes to files on POSIX; the checks use stat and
 * so follow symbolic links, and failures of the calls that change files become SystemError.
 */
#include "windows/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "posix/regular_file.h"
#include "windows/system_error.h"

namespace Kest::Windows {

bool FileSystem::IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileSystem::IsFile(const std::string& path) {
  // Only a regular file: opening a FIFO or a device could block or read anything.
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool FileSystem::Exists(const std::string& path) {
  struct stat info {};
  // A dangling symbolic link does not exist here, since stat follows it.
  return stat(path.c_str(), &info) == 0;
}

void FileSystem::CreateFolder(const std::string& path) {
  // The mode is narrowed by the umask; an existing folder is accepted, but an existing file at the
  // path still fails with EEXIST.
  if (mkdir(path.c_str(), 0777) == 0) return;
  int code = errno;
  if (code == EEXIST && IsFolder(path)) return;
  throw SystemError(code, "cannot create folder " + path + ": " + SystemError::Describe(code));
}

const std::string_view FileSystem::LineEnd = "\n";

std::optional<int64_t> FileSystem::FileLength(const std::string& path) {
  struct stat info {};
  // None for a missing path or a folder; a link reports its target's length.
  if (stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
  return info.st_size;
}

std::optional<FileSystem::FileState> FileSystem::StateOf(const std::string& path) {
  // By path, not through a descriptor of its own: closing any descriptor of
  // a file drops the POSIX locks this process holds on it, SQLite's among them.
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
  auto nanoseconds = [](const timespec& time) {
    // Seconds and nanoseconds folded into one count: tv_sec 2 and tv_nsec 500 give 2000000500.
    return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
  };
  return FileState{.Id = FileId(info.st_ino, info.st_dev),
                   .Length = info.st_size,
                   .WrittenAt = nanoseconds(info.st_mtim),
                   .ChangedAt = nanoseconds(info.st_ctim)};
}

void FileSystem::MoveReplacing(const std::string& from, const std::string& to) {
  // rename replaces an existing target in one step when both are on one file system.
  if (std::rename(from.c_str(), to.c_str()) == 0) return;
  int code = errno;
  throw SystemError(code, "cannot move " + from + " to " + to + ": " + SystemError::Describe(code));
}

void FileSystem::AppendToFile(const std::string& path, std::string_view bytes) {
  const std::string what = "cannot write " + path;
  auto fail = [&what](int code) {
    throw SystemError(code, what + ": " + SystemError::Describe(code));
  };
  // Created with 0666 narrowed by the umask when missing; O_APPEND puts every write at the end of
  // the file.
  Posix::UniqueFd handle = Posix::OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, 0666, what);
  while (!bytes.empty()) {
    ssize_t written = write(handle.Get(), bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) fail(errno);
    // A partial write leaves the rest in bytes for the next turn.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (handle.Close() != 0) fail(errno);
}

}  // namespace Kest::Windows
