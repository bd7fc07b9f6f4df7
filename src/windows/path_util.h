#pragma once
// The platform's path rules. Windows: GetFullPathNameW, "\" separators,
// names that compare ignoring case. POSIX: lexical full paths ("." and ".."
// resolved, repeated "/" collapsed, links not resolved), "/" separators,
// case-sensitive names.

#include <cstddef>
#include <string>
#include <string_view>

namespace Kest::Windows {

class PathUtil {
 public:
  // The directory separator of full paths.
  static const char Separator;
  // Whether two names that differ only in letter case name different items.
  static const bool CaseSensitiveNames;
  // Whether a name may hold bytes that are not UTF-8 (POSIX names are any
  // bytes); such a path is written out as its bytes, the only form that
  // opens it. Windows names reach the program as UTF-8 always.
  static const bool NamesMayBeAnyBytes;

  // The path made absolute against the current folder and normalised. A
  // trailing separator is kept. An empty path is an invalid argument.
  static std::string FullPath(std::string_view path);

  // The full path in the form the Windows services pass to their own file
  // calls: "\\?\" (or "\\?\UNC\" for a network path) before the full path;
  // a path that already starts with "\\?\" or "\\.\" is kept. POSIX: the full path.
  static std::string ToExtendedLength(std::string_view path);

  // Length of the root of a full path: "C:\" (3), "\\server\share" (no
  // trailing separator), "/" (1).
  static size_t RootLength(std::string_view full_path);
  // The full path without one trailing separator, unless that separator is
  // the root's own ("C:\", "/").
  static std::string_view WithoutTrailingSeparator(std::string_view full_path);

  // The folder that holds a full path; the path itself when it is a root.
  static std::string Parent(std::string_view full_path);
  // The last name of a full path, without separators; empty for a root.
  static std::string Name(std::string_view full_path);
  // folder + separator + name, without doubling a separator the folder ends with.
  static std::string Join(std::string_view folder, std::string_view name);
};

}  // namespace Kest::Windows
