/*
 * Answers questions about paths and changes files: type and existence checks, folder creation,
 * file length, a snapshot of identity, size and times, replacing moves, and appending. Queries
 * report absence as false or none, while changes raise SystemError. Paths go through the
 * extended-length form first.
 */
#include <windows.h>

#include <algorithm>

#include "windows/file_identity.h"
#include "windows/file_system.h"
#include "windows/interop/unique_handle.h"
#include "windows/interop/wide.h"
#include "windows/path_util.h"
#include "windows/system_error.h"

namespace Kest::Windows {

bool FileSystem::IsFolder(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Interop::ToWide(PathUtil::ToExtendedLength(path)).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileSystem::IsFile(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Interop::ToWide(PathUtil::ToExtendedLength(path)).c_str());
  // Anything that exists and lacks the folder attribute counts as a file.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FileSystem::Exists(const std::string& path) {
  return GetFileAttributesW(Interop::ToWide(PathUtil::ToExtendedLength(path)).c_str()) !=
         INVALID_FILE_ATTRIBUTES;
}

void FileSystem::CreateFolder(const std::string& path) {
  if (CreateDirectoryW(Interop::ToWide(PathUtil::ToExtendedLength(path)).c_str(), nullptr)) return;
  int code = SystemError::LastCode();
  // An existing folder at the path counts as success; an existing file there still raises
  // ERROR_ALREADY_EXISTS.
  if (code == ERROR_ALREADY_EXISTS && IsFolder(path)) return;
  throw SystemError(code, "cannot create folder " + path + ": " + SystemError::Describe(code));
}

const std::string_view FileSystem::LineEnd = "\r\n";

// None for a missing path or a folder; otherwise the 64-bit size joined from its two halves.
std::optional<int64_t> FileSystem::FileLength(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Interop::ToWide(PathUtil::ToExtendedLength(path)).c_str(),
                            GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) |
                              data.nFileSizeLow);
}

std::optional<FileSystem::FileState> FileSystem::StateOf(const std::string& path) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened; the Directory check below also
  // rejects one.
  Interop::UniqueHandle file(CreateFileW(Interop::ToWide(PathUtil::ToExtendedLength(path)).c_str(),
                                         FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  FILE_BASIC_INFO times{};
  FILE_STANDARD_INFO size{};
  if (!file.Valid() ||
      !GetFileInformationByHandleEx(file.Get(), FileBasicInfo, &times, sizeof times) ||
      !GetFileInformationByHandleEx(file.Get(), FileStandardInfo, &size, sizeof size) ||
      size.Directory) {
    return std::nullopt;
  }
  // 100-nanosecond steps since 1601.
  constexpr int64_t kStepsTo1970 = 116444736000000000;
  // Subtracting the ticks from 1601 to 1970 and multiplying by 100 gives nanoseconds since 1970,
  // e.g. a stamp of 116444736000000001 gives 100.
  auto nanoseconds = [](const LARGE_INTEGER& time) { return (time.QuadPart - kStepsTo1970) * 100; };
  // An identity that cannot be read makes the whole state none rather than raising.
  try {
    return FileState{.Id = FileIdentity::Of(file.Get()),
                     .Length = size.EndOfFile.QuadPart,
                     .WrittenAt = nanoseconds(times.LastWriteTime),
                     .ChangedAt = nanoseconds(times.ChangeTime)};
  } catch (const SystemError&) {
    return std::nullopt;
  }
}

void FileSystem::MoveReplacing(const std::string& from, const std::string& to) {
  // MOVEFILE_REPLACE_EXISTING lets an existing target file be overwritten, unlike
  // FileOperations::Move.
  if (MoveFileExW(Interop::ToWide(PathUtil::ToExtendedLength(from)).c_str(),
                  Interop::ToWide(PathUtil::ToExtendedLength(to)).c_str(),
                  MOVEFILE_REPLACE_EXISTING)) {
    return;
  }
  int code = SystemError::LastCode();
  throw SystemError(code, "cannot move " + from + " to " + to + ": " + SystemError::Describe(code));
}

void FileSystem::AppendToFile(const std::string& path, std::string_view bytes) {
  auto fail = [&path](int code) {
    throw SystemError(code, "cannot write " + path + ": " + SystemError::Describe(code));
  };
  // OPEN_ALWAYS creates a missing file, and FILE_APPEND_DATA makes each write land at its end.
  Interop::UniqueHandle file(CreateFileW(Interop::ToWide(PathUtil::ToExtendedLength(path)).c_str(),
                                         FILE_APPEND_DATA,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) fail(SystemError::LastCode());
  while (!bytes.empty()) {
    // Writes at most 2^30 bytes per call, since WriteFile takes a 32-bit count; a partial write
    // leaves the rest for the next round.
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file.Get(), bytes.data(), chunk, &written, nullptr))
      fail(SystemError::LastCode());
    bytes.remove_prefix(written);
  }
}

}  // namespace Kest::Windows
