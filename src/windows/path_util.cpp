/*
 * Splits and joins full paths lexically, with RootLength deciding how much of the front is root
 * and must never be cut off.
 */
#include "windows/path_util.h"

#include <algorithm>

namespace Kest::Windows {

std::string_view PathUtil::WithoutTrailingSeparator(std::string_view full_path) {
  if (full_path.size() > RootLength(full_path) && full_path.back() == Separator) {
    full_path.remove_suffix(1);
  }
  return full_path;
}

// Example: "C:\a\b\" loses its trailing separator to "C:\a\b", whose last separator is at 4,
// giving "C:\a"; for "C:\a" it is at 2, inside the root, giving "C:\".
std::string PathUtil::Parent(std::string_view full_path) {
  size_t root = RootLength(full_path);
  std::string_view rest = full_path;
  while (rest.size() > root && rest.back() == Separator) rest.remove_suffix(1);
  size_t cut = rest.rfind(Separator);
  // The root keeps its separator ("C:\", "/"); any other folder loses it.
  if (cut == std::string_view::npos || cut < root) return std::string(full_path.substr(0, root));
  return std::string(full_path.substr(0, cut));
}

std::string PathUtil::Name(std::string_view full_path) {
  size_t root = RootLength(full_path);
  // The min keeps substr in range when the path is shorter than its root length; "/a/b/" gives
  // "b".
  std::string_view rest = full_path.substr(std::min(root, full_path.size()));
  while (!rest.empty() && rest.back() == Separator) rest.remove_suffix(1);
  size_t cut = rest.rfind(Separator);
  return std::string(cut == std::string_view::npos ? rest : rest.substr(cut + 1));
}

std::string PathUtil::Join(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  if (!joined.empty() && joined.back() != Separator) joined += Separator;
  joined += name;
  return joined;
}

}  // namespace Kest::Windows
