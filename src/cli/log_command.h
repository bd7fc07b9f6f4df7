#pragma once
// The command "log": the last runs of the scheduled update as the update
// log holds them, or where that file is. Only reads; never writes or
// rotates the log.

#include "cli/command.h"

namespace Kest::Cli {

class LogCommand {
 public:
  LogCommand() = delete;

  static constexpr int DefaultCount = 20;

  static Command Create();
  // The last `count` runs (the last `count` failed runs with errors_only),
  // oldest first, on standard output; with path_only only the log's path.
  static int Run(int count, bool errors_only, bool path_only);
};

}  // namespace Kest::Cli
