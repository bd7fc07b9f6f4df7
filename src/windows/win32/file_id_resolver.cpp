#include <windows.h>

#include <cstring>
#include <vector>

#include "windows/file_id_resolver.h"
#include "windows/interop/unique_handle.h"
#include "windows/interop/wide.h"
#include "windows/path_util.h"
#include "windows/system_error.h"

namespace Kest::Windows {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The normalised name of an open item in the drive-letter form, still with
// its "\\?\" prefix; none when the system cannot give it. Names of up to
// 511 characters come from the stack; only longer ones pay for a second call.
std::optional<std::wstring> FinalPath(HANDLE handle) {
  wchar_t small[512] = {};
  DWORD length = GetFinalPathNameByHandleW(handle, small, 512, 0);
  if (length == 0) return std::nullopt;
  if (length < 512) return std::wstring(small, length);
  std::vector<wchar_t> large(length);  // the size needed, terminating null included
  DWORD second = GetFinalPathNameByHandleW(handle, large.data(), length, 0);
  if (second == 0 || second >= length) return std::nullopt;
  return std::wstring(large.data(), second);
}

}  // namespace

FileIdResolver::FileIdResolver(const std::string& path) {
  // Access 0 is enough: the handle only tells OpenFileById which volume.
  HANDLE handle =
      CreateFileW(Interop::ToWide(PathUtil::ToExtendedLength(path)).c_str(), 0, kShareAll, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    throw SystemError(SystemError::LastCode(), "cannot open " + path);
  root_ = handle;
  open_ = true;
}

std::optional<std::string> FileIdResolver::TryGetPath(const FileId& id) const {
  if (!open_) return std::nullopt;
  FILE_ID_DESCRIPTOR descriptor{};
  static_assert(sizeof descriptor == 24);
  descriptor.dwSize = sizeof descriptor;
  descriptor.Type = ExtendedFileIdType;
  auto bytes = id.ToBytes();  // the stored form is FILE_ID_128's layout
  static_assert(sizeof bytes == sizeof descriptor.ExtendedFileId.Identifier);
  std::memcpy(descriptor.ExtendedFileId.Identifier, bytes.data(), bytes.size());

  Interop::UniqueHandle item(
      OpenFileById(root_, &descriptor, 0, kShareAll, nullptr,
                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
  if (!item.Valid()) return std::nullopt;
  std::optional<std::wstring> name = FinalPath(item.Get());
  if (!name) return std::nullopt;
  return StripPrefix(Interop::ToUtf8(*name));
}

void FileIdResolver::Dispose() {
  if (!open_) return;
  open_ = false;
  CloseHandle(root_);
}

}  // namespace Kest::Windows
