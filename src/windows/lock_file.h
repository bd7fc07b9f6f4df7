#pragma once
// An exclusive lock file: at most one holder across all processes, and the
// file exists exactly while it is held. Windows: CreateFileW with share mode
// 0 and delete-on-close, so the system deletes it even when the process
// dies. POSIX: flock on the file, which is unlinked before it is closed.

#include <optional>
#include <string>
#include <utility>

#include "windows/native_handle.h"

namespace Kest::Windows {

class LockFile {
 public:
  // Opens or creates the file at the path and locks it; none when another
  // holder has it. Other failures raise SystemError.
  static std::optional<LockFile> TryAcquire(const std::string& path);

  LockFile(LockFile&& other) noexcept
      : handle_(other.handle_),
        path_(std::move(other.path_)),
        held_(std::exchange(other.held_, false)) {}
  LockFile& operator=(LockFile&& other) noexcept {
    if (this != &other) {
      Release();
      handle_ = other.handle_;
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
  LockFile(NativeHandle handle, std::string path) : handle_(handle), path_(std::move(path)) {}

  NativeHandle handle_;
  std::string path_;
  bool held_ = true;
};

}  // namespace Kest::Windows
