#pragma once
// The program's only entry: one command per process, its result the exit code.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace Kest::Cli {

class Program {
 public:
  // `arguments` in UTF-8, without the program name.
  static int Main(std::vector<std::string> arguments);

  // The "--version" action: writes "kest <version> (SQLite <version>)".
  class VersionAction {
   public:
    static int Invoke(std::ostream& out);
    // The stamped product version as shown: the text before its first "+"
    // (the source revision stays out), "unknown" when there is none.
    static std::string ShownVersion(std::string_view stamped);
  };
};

}  // namespace Kest::Cli
