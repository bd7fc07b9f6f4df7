#pragma once
// The mark Windows attaches to downloaded files (the ":Zone.Identifier"
// stream), which makes the system warn before running them. The installer
// removes it from what it installs. Other systems keep no such mark.

#include <string>

namespace Kest::Windows {

class MarkOfTheWeb {
 public:
  // Whether a mark was deleted; false when there was none, the file is
  // missing or cannot be changed, and always on POSIX. Never throws.
  static bool Remove(const std::string& path);
};

}  // namespace Kest::Windows
