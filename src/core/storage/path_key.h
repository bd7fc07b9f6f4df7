#pragma once
// Path keys: the one canonical form under which a path is stored in the
// index, looked up in it and compared with roots.
//
// A key is the full path (the platform's full-path rules), without a
// trailing separator except at a root such as "C:\" or "/". Where names
// compare ignoring case (Windows) every character is upper-cased with the
// invariant simple mapping, one character at a time, so the key keeps the
// path's length in UTF-16 units; where names are case-sensitive (POSIX) the
// case is kept, or distinct files would share a key. Keys compare
// ordinally, as SQLite's BINARY collation does.

#include <string>
#include <string_view>
#include <utility>

namespace Kest::Core::Storage {

class PathKey {
 public:
  // The key of a path.
  static std::string Of(std::string_view path);
  // The path as a key holds it before any case folding: made full, without
  // one trailing separator unless it is a root. Roots are registered so.
  static std::string FullWithoutTrailingSeparator(std::string_view path);

  // The half-open range [low, high) of the keys beneath a folder's key:
  // low = stem + separator, high = stem + the character after the separator
  // in code order ("]" after "\", "0" after "/"), where the stem is the key
  // without trailing separators. For a root ("C:\", "/") the range also
  // holds the root's own key. Callers select a folder and its subtree with
  // "(path_key = $k or (path_key >= $lo and path_key < $hi))".
  static std::pair<std::string, std::string> Beneath(std::string_view key);

  // Whether the key is the root key or lies beneath it.
  static bool IsSameOrUnder(std::string_view key, std::string_view root_key);
};

}  // namespace Kest::Core::Storage
