#pragma once
// Paths in the form that the Windows services pass to their own file calls.

#include <string>

namespace Kest::Windows {

class PathUtil {
 public:
  // The absolute path with the long-path prefix: \\?\C:\a, \\?\UNC\srv\share\a;
  // paths that already begin with \\?\ or \\.\ are kept as they are.
  static std::string ToExtendedLength(const std::string& path);
};

}  // namespace Kest::Windows
