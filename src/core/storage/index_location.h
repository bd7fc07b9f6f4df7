#pragma once
// Where the index database lives.

#include <string>

namespace Kest::Core::Storage {

class IndexLocation {
 public:
  // KEST_INDEX made full when it is set and not empty (a relative value is
  // resolved against the current folder; case and a trailing separator are
  // kept); otherwise "index.db" in the platform's index folder. Computed
  // anew on every call; nothing checks that the file or folder exists.
  static std::string DefaultPath();
};

}  // namespace Kest::Core::Storage
