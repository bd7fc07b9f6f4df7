#pragma once
// An exclusive lock file: at most one holder across all processes, and the
// file exists exactly while it is held. Windows: CreateFileW with share mode
// 0 and delete-on-close, so the system deletes it even when the process
// dies, and nobody can delete it while it is held. POSIX: flock on the
// file, which is unlinked before it is closed.
//
// On POSIX anyone may unlink a held lock file, and the next opener would
// make a fresh one and go ahead; so the holder also takes an flock on the
// file the lock guards (created empty when missing, as SQLite accepts), which
// deleting a path cannot break. On Linux flock locks and the fcntl locks
// SQLite takes on the same file never meet. Closing any descriptor of a file
// drops every fcntl lock the process holds on it, though: release the lock
// only after the process has closed its SQLite connections on that file.

#include <optional>
#include <string>
#include <utility>

#include "windows/native_handle.h"

namespace Kest::Windows {

class LockFile {
 public:
  // Opens or creates the lock file at `path` and locks it, on POSIX after
  // `guarded` unless that is empty; none when another holder has either.
  // Other failures raise SystemError, as does a guarded FIFO or device
  // (POSIX), and a lock file that is not a regular file.
  static std::optional<LockFile> TryAcquire(const std::string& path, const std::string& guarded);

  LockFile(LockFile&& other) noexcept
      : handle_(other.handle_),
        guard_(other.guard_),
        path_(std::move(other.path_)),
        held_(std::exchange(other.held_, false)) {}
  LockFile& operator=(LockFile&& other) noexcept {
    if (this != &other) {
      Release();
      handle_ = other.handle_;
      guard_ = other.guard_;
      path_ = std::move(other.path_);
      held_ = std::exchange(other.held_, false);
    }
    return *this;
  }
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  ~LockFile() { Release(); }

  // Gives up the lock and removes the file; later calls do nothing.
  void Release() noexcept;

 private:
  LockFile(NativeHandle handle, NativeHandle guard, std::string path)
      : handle_(handle), guard_(guard), path_(std::move(path)) {}

  NativeHandle handle_;
  NativeHandle guard_;  // POSIX only
  std::string path_;
  bool held_ = true;
};

}  // namespace Kest::Windows
