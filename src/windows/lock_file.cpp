/*
 * Moving a lock passes its handle, path and held flag to the target; the source is left not held,
 * so its Release and destructor then do nothing.
 */
#include "windows/lock_file.h"

#include <utility>

namespace Kest::Windows {

LockFile::LockFile(LockFile&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)), held_(std::exchange(other.held_, false)) {}

LockFile& LockFile::operator=(LockFile&& other) noexcept {
  if (this != &other) {
    Release();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    held_ = std::exchange(other.held_, false);
  }
  return *this;
}

LockFile::~LockFile() { Release(); }

}  // namespace Kest::Windows
