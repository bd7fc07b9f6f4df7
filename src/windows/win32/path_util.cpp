/*
 * Windows path rules: backslash separators, case-insensitive names, full-path resolution,
 * conversion to the extended-length form, and measuring a path's root. ToExtendedLength relies on
 * FullPath, so it raises on empty paths, embedded nulls or paths the system rejects.
 */
#include <windows.h>

#include <stdexcept>

#include "windows/interop/wide.h"
#include "windows/path_util.h"
#include "windows/system_error.h"

namespace Kest::Windows {

const char PathUtil::Separator = '\\';
const bool PathUtil::CaseSensitiveNames = false;
const bool PathUtil::NamesMayBeAnyBytes = false;

namespace {

bool IsSlash(char c) { return c == '\\' || c == '/'; }

// End of the "server\share" part that starts at `from`, not counting a separator after it.
size_t EndOfShare(std::string_view path, size_t from) {
  size_t server_end = from;
  while (server_end < path.size() && !IsSlash(path[server_end])) ++server_end;
  // A server with no share after it makes the whole path the root, e.g. \\srv gives 5.
  if (server_end >= path.size()) return path.size();
  size_t share_end = server_end + 1;
  while (share_end < path.size() && !IsSlash(path[share_end])) ++share_end;
  return share_end;
}

}  // namespace

std::string PathUtil::FullPath(std::string_view path) {
  if (path.empty()) throw std::invalid_argument("the path is empty");
  // Checked up front since a null would cut the wide string short and resolve a different path.
  if (path.find('\0') != std::string_view::npos) {
    throw std::invalid_argument("the path holds a null character");
  }
  std::wstring wide = Interop::ToWide(path);
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD length =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) {
      int code = SystemError::LastCode();
      throw SystemError(code,
                        "invalid path " + std::string(path) + ": " + SystemError::Describe(code));
    }
    if (length < full.size()) {
      full.resize(length);
      return Interop::ToUtf8(full);
    }
    full.assign(length, L'\0');  // length is the size needed, terminator included
  }
}

std::string PathUtil::ToExtendedLength(std::string_view path) {
  std::string full = FullPath(path);
  if (full.starts_with("\\\\?\\") || full.starts_with("\\\\.\\")) return full;
  // UNC paths keep their server and share under the UNC device, e.g. \\srv\share\a becomes
  // \\?\UNC\srv\share\a.
  if (full.starts_with("\\\\")) return "\\\\?\\UNC\\" + full.substr(2);
  return "\\\\?\\" + full;
}

size_t PathUtil::RootLength(std::string_view p) {
  if (p.starts_with("\\\\?\\UNC\\")) return EndOfShare(p, 8);
  if (p.starts_with("\\\\?\\") || p.starts_with("\\\\.\\")) {
    // A device path: "\\?\C:\" or "\\?\Volume{...}\".
    size_t end = 4;
    while (end < p.size() && !IsSlash(p[end])) ++end;
    // Includes the separator after the device name when there is one, e.g. \\?\C:\x gives 7.
    return end < p.size() ? end + 1 : end;
  }
  if (p.size() >= 2 && IsSlash(p[0]) && IsSlash(p[1])) return EndOfShare(p, 2);
  if (p.size() >= 2 && p[1] == ':') return p.size() >= 3 && IsSlash(p[2]) ? 3 : 2;
  // A single leading slash roots at the current drive and counts 1; anything else is relative and
  // gives 0.
  return !p.empty() && IsSlash(p[0]) ? 1 : 0;
}

}  // namespace Kest::Windows
