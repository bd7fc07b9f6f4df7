/*
 * Lists a folder's direct entries and examines single paths, turning find data or attribute data
 * into DirectoryEntry values with the full path, folder flag, size, last-write time in UTC ticks
 * and raw attributes. List raises SystemError on failure except when nothing is found; Examine
 * returns none on any failure.
 */
#include <windows.h>

#include "windows/directory_listing.h"
#include "windows/interop/wide.h"
#include "windows/path_util.h"
#include "windows/system_error.h"
#include "windows/utc_ticks.h"

namespace Kest::Windows {

namespace {

// Closes the find handle on every way out of List, including a throw from the loop.
struct FindCloser {
  HANDLE handle;
  ~FindCloser() { FindClose(handle); }
};

// Joins two 32-bit halves into one 64-bit value, e.g. high 1 and low 5 give 4294967301.
uint64_t Join32(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

}  // namespace

std::vector<DirectoryEntry> DirectoryListing::List(const std::string& folder) {
  // Declared to return a vector so that return fail(code) type-checks; it always throws.
  auto fail = [&](int code) -> std::vector<DirectoryEntry> {
    throw SystemError(code, "cannot list " + folder + ": " + SystemError::Describe(code));
  };
  std::wstring pattern = Interop::ToWide(PathUtil::ToExtendedLength(PathUtil::Join(folder, "*")));
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                 nullptr, FIND_FIRST_EX_LARGE_FETCH);
  std::vector<DirectoryEntry> entries;
  if (find == INVALID_HANDLE_VALUE) {
    int code = SystemError::LastCode();
    // An empty drive root has not even "." and "..".
    if (code == ERROR_FILE_NOT_FOUND) return entries;
    return fail(code);
  }
  FindCloser closer{find};
  do {
    std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    bool is_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entries.push_back({PathUtil::Join(folder, Interop::ToUtf8(name)), is_directory,
                       static_cast<int64_t>(Join32(data.nFileSizeHigh, data.nFileSizeLow)),
                       UtcTicksFromFileTime(Join32(data.ftLastWriteTime.dwHighDateTime,
                                                   data.ftLastWriteTime.dwLowDateTime)),
                       static_cast<uint32_t>(data.dwFileAttributes)});
  } while (FindNextFileW(find, &data));
  // FindNextFileW returning false ends the loop; only ERROR_NO_MORE_FILES means the listing is
  // complete, any other code raises and drops the entries gathered.
  int code = SystemError::LastCode();
  if (code != ERROR_NO_MORE_FILES) return fail(code);
  return entries;
}

std::optional<DirectoryEntry> DirectoryListing::Examine(const std::string& path) {
  // GetFileAttributesEx describes a reparse point itself, as the listing does.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Interop::ToWide(PathUtil::ToExtendedLength(path)).c_str(),
                            GetFileExInfoStandard, &data)) {
    return std::nullopt;
  }
  bool is_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Folders report size 0 here, whatever the attribute data holds; List keeps the raw size.
  return DirectoryEntry{
      path, is_directory,
      is_directory ? 0 : static_cast<int64_t>(Join32(data.nFileSizeHigh, data.nFileSizeLow)),
      UtcTicksFromFileTime(
          Join32(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime)),
      static_cast<uint32_t>(data.dwFileAttributes)};
}

}  // namespace Kest::Windows
