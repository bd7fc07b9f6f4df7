/*
 * Builds the "\\?\" form of a path from its absolute form.
 */
#include "windows/path_util.h"

#include <filesystem>

#include "windows/interop/wide.h"

namespace Kest::Windows {

std::string PathUtil::ToExtendedLength(const std::string& path) {
  std::error_code error;
  std::wstring full = std::filesystem::absolute(Interop::ToWide(path), error).wstring();
  // When absolute fails, the path is used as given.
  if (error) full = Interop::ToWide(path);
  std::string result = Interop::ToUtf8(full);
  if (result.size() >= 4 && (result.starts_with("\\\\?\\") || result.starts_with("\\\\.\\"))) {
    return result;
  }
  // Example: "\\srv\s\f" becomes "\\?\UNC\srv\s\f", and "C:\f" becomes "\\?\C:\f".
  if (result.starts_with("\\\\")) return "\\\\?\\UNC\\" + result.substr(2);
  return "\\\\?\\" + result;
}

}  // namespace Kest::Windows
