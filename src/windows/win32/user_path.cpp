/*
 * Keeps the current user's PATH in the registry value Path under HKEY_CURRENT_USER\Environment.
 * UserPath works through a Store; PlatformStore is the Windows one, holding the key open for its
 * whole life and reading or writing a single place as a list of ';'-separated entries together
 * with its REG_SZ or REG_EXPAND_SZ kind. Same decides whether a stored entry names a given folder
 * after expanding variables, dropping one trailing separator and ignoring case. BroadcastChange
 * announces the change to other windows, loading user32.dll only on first use.
 */
#include <windows.h>

#include "windows/interop/wide.h"
#include "windows/path_util.h"
#include "windows/system_error.h"
#include "windows/user_path.h"

namespace Kest::Windows {

namespace {

constexpr const wchar_t* kValueName = L"Path";

[[noreturn]] void Fail(const std::string& what, LSTATUS status) {
  int code = static_cast<int>(status);
  throw SystemError(code, what + ": " + SystemError::Describe(code));
}

// The first call returns the size needed including the null, the second fills it and the null is
// cut off; e.g. "abc" needs 4 and comes back with 3 characters. On either failure the text is
// returned unexpanded.
std::wstring Expand(const std::wstring& text) {
  DWORD size = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  if (size == 0) return text;
  std::wstring expanded(size, L'\0');
  size = ExpandEnvironmentStringsW(text.c_str(), expanded.data(), size);
  if (size == 0) return text;
  expanded.resize(size - 1);
  return expanded;
}

std::wstring WithoutTrailingSeparator(std::wstring path) {
  size_t root = PathUtil::RootLength(Interop::ToUtf8(path));
  if (path.size() > root && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

}  // namespace

const char UserPath::Separator = ';';

// The one place: the value "Path" of the key, held open while the store lives.
class UserPath::PlatformStore : public Store {
 public:
  // RegCreateKeyExW opens the key or creates it when absent; failure throws, so a constructed
  // store always holds an open key.
  PlatformStore() {
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, L"Environment", 0, nullptr, 0,
                                     KEY_READ | KEY_WRITE, nullptr, &key_, nullptr);
    if (status != ERROR_SUCCESS) Fail("cannot open HKEY_CURRENT_USER\\Environment", status);
  }
  ~PlatformStore() override { RegCloseKey(key_); }
  PlatformStore(const PlatformStore&) = delete;
  PlatformStore& operator=(const PlatformStore&) = delete;

  // A single place, so the index given to Read and Write is ignored.
  size_t PlaceCount() const override { return 1; }
  Value Read(size_t place) const override;
  void Write(size_t place, const std::vector<std::string>& entries, uint32_t kind) override;

 private:
  HKEY key_ = nullptr;
};

UserPath UserPath::ForCurrentUser() { return UserPath(std::make_unique<PlatformStore>()); }

UserPath::Store::Value UserPath::PlatformStore::Read(size_t) const {
  // RegQueryValueExW hands the text over as stored, references unexpanded.
  DWORD type = 0;
  DWORD size = 0;
  LSTATUS status = RegQueryValueExW(key_, kValueName, nullptr, &type, nullptr, &size);
  // A missing value, or one of a non-string type below, reads as an empty Value instead of an
  // error.
  if (status == ERROR_FILE_NOT_FOUND) return {};
  if (status != ERROR_SUCCESS) Fail("cannot read the user PATH", status);
  if (type != REG_SZ && type != REG_EXPAND_SZ) return {};
  // One character beyond the reported size leaves room for a null the stored data may lack; e.g.
  // 10 bytes give 6 characters.
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  DWORD read = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  status = RegQueryValueExW(key_, kValueName, nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                            &read);
  if (status != ERROR_SUCCESS) Fail("cannot read the user PATH", status);
  text.resize(read / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return {Split(Interop::ToUtf8(text), ';'), type == REG_SZ ? kString : kExpandString};
}

void UserPath::PlatformStore::Write(size_t, const std::vector<std::string>& entries,
                                    uint32_t kind) {
  std::string joined;
  // Entries are joined with ';' and no separator at either end, e.g. {A, B} becomes "A;B".
  for (const auto& entry : entries) joined += (joined.empty() ? "" : ";") + entry;
  std::wstring text = Interop::ToWide(joined);
  DWORD type = kind == kString ? REG_SZ : REG_EXPAND_SZ;
  LSTATUS status =
      RegSetValueExW(key_, kValueName, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) Fail("cannot write the user PATH", status);
}

// Only the stored entry is expanded, the folder is compared as given; CompareStringOrdinal with
// TRUE ignores case, so "%X%\Bin\" matches "C:\x\bin" when X expands to C:\x.
bool UserPath::Same(std::string_view entry, std::string_view folder) {
  std::wstring expanded = WithoutTrailingSeparator(Expand(Interop::ToWide(entry)));
  std::wstring wanted = WithoutTrailingSeparator(Interop::ToWide(folder));
  return CompareStringOrdinal(expanded.c_str(), static_cast<int>(expanded.size()), wanted.c_str(),
                              static_cast<int>(wanted.size()), TRUE) == CSTR_EQUAL;
}

void UserPath::BroadcastChange() {
  // Bound by name at first use: the program does not load user32.dll at start.
  using SendMessageTimeout = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM, UINT, UINT, PDWORD_PTR);
  // A function-local static is bound once, thread-safely, on the first call; if user32.dll or the
  // function is not found, every later call returns at once.
  static const SendMessageTimeout send = [] {
    HMODULE user32 = LoadLibraryW(L"user32.dll");
    return user32 ? reinterpret_cast<SendMessageTimeout>(
                        reinterpret_cast<void*>(GetProcAddress(user32, "SendMessageTimeoutW")))
                  : nullptr;
  }();
  if (!send) return;
  DWORD_PTR ignored = 0;
  // Each window gets at most 2000 ms and the result is ignored.
  send(reinterpret_cast<HWND>(0xFFFF), 0x001A /* WM_SETTINGCHANGE */, 0,
       reinterpret_cast<LPARAM>(L"Environment"), 0x0002 /* SMTO_ABORTIFHUNG */, 2000, &ignored);
}

}  // namespace Kest::Windows
