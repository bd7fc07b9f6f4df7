/*
 * Reads a file through a Win32 handle whose share mode lets other openers either only read, or
 * also write and delete, while it is open. Each read names its own offset through an OVERLAPPED
 * structure instead of seeking first. Every failure throws SystemError with the last error code
 * and its text.
 */
#include <windows.h>

#include <algorithm>

#include "windows/interop/wide.h"
#include "windows/path_util.h"
#include "windows/shared_read_file.h"
#include "windows/system_error.h"

namespace Kest::Windows {

namespace {

[[noreturn]] void Fail(const std::string& what) {
  int code = SystemError::LastCode();
  throw SystemError(code, what + ": " + SystemError::Describe(code));
}

}  // namespace

SharedReadFile::SharedReadFile(const std::string& path, FileShare share) {
  DWORD mode = share == FileShare::Read ? FILE_SHARE_READ
                                        : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  handle_ = CreateFileW(Interop::ToWide(PathUtil::ToExtendedLength(path)).c_str(), GENERIC_READ,
                        mode, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) Fail("cannot open " + path);
}

SharedReadFile::~SharedReadFile() { CloseHandle(handle_); }

int64_t SharedReadFile::Length() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_, &size)) Fail("cannot read the file length");
  return size.QuadPart;
}

std::size_t SharedReadFile::ReadAt(int64_t offset, std::span<char> buffer) const {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  // Each call asks for at most 2^30 bytes so the count fits a DWORD; a short count is normal, so
  // callers loop for more.
  DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
  DWORD got = 0;
  if (ReadFile(handle_, buffer.data(), wanted, &got, &at)) return got;
  // A read at or past the end gives 0 rather than an error.
  if (GetLastError() == ERROR_HANDLE_EOF) return 0;
  Fail("cannot read the file");
}

}  // namespace Kest::Windows
