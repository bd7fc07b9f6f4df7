#pragma once
// Process-wide SQLite set-up, run once before the first connection opens.

#include <string>

namespace Kest::Core::Storage {

class SqliteNative {
 public:
  // Safe from any thread at any time; the set-up runs once per process.
  static void Initialize();
  // The linked library's version text, such as "3.53.4".
  static std::string Version();
};

}  // namespace Kest::Core::Storage
