#pragma once
// Owns one Win32 handle and closes it when it goes out of scope. Kept free
// of <windows.h>: a HANDLE is a void*.

#include <utility>

namespace Kest::Windows::Interop {

class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(void* handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { Reset(nullptr); }

  // False for null and for INVALID_HANDLE_VALUE, the two failure values.
  bool Valid() const;
  void* Get() const { return handle_; }
  void* Release() { return std::exchange(handle_, nullptr); }
  void Reset(void* handle);

 private:
  void* handle_ = nullptr;
};

}  // namespace Kest::Windows::Interop
