/*
 * Reads facts about executable files and starts programs on Windows: the product version held in a
 * file's version resource, whether an executable is held open by a running process, this process's
 * own path and id, and a launch that nothing waits on. ProductVersion sizes the version block,
 * fetches it, then searches it for the string with QueryText, trying the first listed translation
 * before a fixed table. Every path passed to a file call first goes through
 * PathUtil::ToExtendedLength and Interop::ToWide. Unexpected Win32 failures are thrown as
 * SystemError carrying the code and its text.
 */
#include <windows.h>

#include <cwchar>
#include <vector>

#include "windows/interop/unique_handle.h"
#include "windows/interop/wide.h"
#include "windows/path_util.h"
#include "windows/process_runner.h"
#include "windows/program_image.h"
#include "windows/system_error.h"

namespace Kest::Windows {

namespace {

// A failed lookup, a null pointer and a zero length all give nullopt, so a missing key and an
// empty value look the same to the caller.
std::optional<std::wstring> QueryText(const std::vector<char>& block, const wchar_t* key) {
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), key, &value, &length) || value == nullptr || length == 0) {
    return std::nullopt;
  }
  // The length counts characters, the final null among them.
  std::wstring text(static_cast<const wchar_t*>(value), length);
  // Cutting at the first null drops the terminator counted in length and anything after an
  // embedded null; e.g. length 6 for "1.2.3" and its null leaves 5 characters.
  text.resize(std::wcslen(text.c_str()));
  return text;
}

}  // namespace

// Returns nullopt when the file or folder is missing, the file is not an image, or it has no
// version resource or no ProductVersion string; any other failure throws.
std::optional<std::string> ProgramImage::ProductVersion(const std::string& path) {
  std::wstring native = Interop::ToWide(PathUtil::ToExtendedLength(path));
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(native.c_str(), &ignored);
  if (size == 0) {
    int code = SystemError::LastCode();
    // Not found: no file. The resource codes: a file without a version.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
        code == ERROR_RESOURCE_DATA_NOT_FOUND || code == ERROR_RESOURCE_TYPE_NOT_FOUND ||
        code == ERROR_RESOURCE_NAME_NOT_FOUND || code == ERROR_BAD_EXE_FORMAT ||
        code == ERROR_BAD_FORMAT) {
      return std::nullopt;
    }
    throw SystemError(code,
                      "cannot read the version of " + path + ": " + SystemError::Describe(code));
  }
  // VerQueryValueW hands back pointers into this block, so every lookup below reads from it while
  // the vector is still in scope.
  std::vector<char> block(size);
  if (!GetFileVersionInfoW(native.c_str(), 0, size, block.data())) {
    int code = SystemError::LastCode();
    throw SystemError(code,
                      "cannot read the version of " + path + ": " + SystemError::Describe(code));
  }
  // The first language the resource lists; then the usual US English table.
  std::vector<std::wstring> keys;
  void* translations = nullptr;
  UINT length = 0;
  if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &translations, &length) &&
      length >= 4) {
    // Each translation entry is two WORDs, a language id and a code page, and length >= 4
    // guarantees the first pair exists; only that first pair is used.
    auto* pair = static_cast<const WORD*>(translations);
    wchar_t key[64];
    // %04x pads each WORD to four lowercase hex digits, so the pair {0x0409, 0x04b0} gives the
    // same key as the fallback below, and 64 characters leave room for the fixed text.
    swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\ProductVersion", pair[0], pair[1]);
    keys.emplace_back(key);
  }
  // The fallback is always tried after the listed translation, so a file whose first table lacks
  // the string can still answer from this one.
  keys.emplace_back(L"\\StringFileInfo\\040904b0\\ProductVersion");
  for (const std::wstring& key : keys) {
    if (auto text = QueryText(block, key.c_str())) return Interop::ToUtf8(*text);
  }
  return std::nullopt;
}

// Opening for read and write with share mode 0 succeeds only when no other handle is open; a
// successful handle is closed again by UniqueHandle and means not in use, ERROR_ACCESS_DENIED is
// thrown, and every other failure counts as in use.
bool ProgramImage::InUse(const std::string& path) {
  // No sharing at all: a running program keeps its executable open, so the
  // open fails while any process runs it.
  Interop::UniqueHandle file(CreateFileW(Interop::ToWide(PathUtil::ToExtendedLength(path)).c_str(),
                                         GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.Valid()) return false;
  int code = SystemError::LastCode();
  if (code == ERROR_ACCESS_DENIED) {
    throw SystemError(code, SystemError::Describe(code));
  }
  return true;
}

const bool ProgramImage::DeletableWhileRunning = false;

// The program goes first and unquoted; bInheritHandles is FALSE, and both returned handles are
// closed at once, so nothing waits for or tracks the child.
void ProgramImage::StartDetached(const std::string& program,
                                 const std::vector<std::string>& arguments) {
  // Only arguments that need it are quoted, so the command line reads as typed.
  std::string line = program;
  for (const std::string& argument : arguments) {
    // An empty argument is not plain and goes through QuoteArgument, as does one holding a space,
    // tab or quote; e.g. "x" is appended as is, while "a b" and "" are quoted.
    bool plain = !argument.empty() && argument.find_first_of(" \t\"") == std::string::npos;
    line += " " + (plain ? argument : ProcessRunner::QuoteArgument(argument));
  }
  std::wstring command = Interop::ToWide(line);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT,
                      nullptr, nullptr, &startup, &process)) {
    int code = SystemError::LastCode();
    throw SystemError(code, "cannot start " + program + ": " + SystemError::Describe(code));
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

// GetModuleFileNameW returns the buffer size when it truncates, so only a length below the size is
// complete; otherwise the buffer doubles, MAX_PATH then 2 * MAX_PATH and so on.
std::optional<std::string> ProgramImage::CurrentPath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) {
      std::string path = Interop::ToUtf8(std::wstring_view(buffer.data(), length));
      if (path.rfind("\\\\?\\", 0) == 0 && path.rfind("\\\\?\\UNC\\", 0) != 0) path.erase(0, 4);
      return path;
    }
    buffer.resize(buffer.size() * 2);
  }
}

uint32_t ProgramImage::CurrentProcessId() { return GetCurrentProcessId(); }

}  // namespace Kest::Windows
