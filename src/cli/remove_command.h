#pragma once
// kest remove <root>...: unregisters roots and deletes their files, folders
// and content from the index, one line per path on standard error; files
// on disk are not touched. Which paths count as roots, and the explanation
// for those that do not, are RemoveOperation's. When enough content went
// away the database is compacted afterwards, under the same lock.
//
// Exit codes: 0; 2 when the index is busy or of an unsupported version, or
// when some path was not a root; 130 when Ctrl+C came before a path was
// started (a removal that has started always finishes and is reported).
// Any other failure escapes to the command tree (exit 1); every root
// reported before it stays removed.

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "cli/command.h"
#include "core/roots/remove_outcome.h"

namespace Kest::Cli {

class RemoveCommand {
 public:
  static Command Create();
  static int Run(const std::vector<std::string>& paths, std::stop_token token);

  // "Removed <root> (<n> files)" for a removed root.
  static std::string RemovedLine(const Core::Roots::RemoveOutcome& outcome);
  // "\rCompacted the index from <size> to <size> in <duration>".
  static std::string CompactedLine(int64_t size_before, int64_t size_after,
                                   std::chrono::nanoseconds elapsed);
};

}  // namespace Kest::Cli
