#pragma once
// kest add <folder>...: registers folders as roots and indexes them, one
// report per folder on standard error, with the progress line meanwhile.
// All nesting decisions (already covered, resumed, merged) are AddOperation's.
//
// Exit codes: 0; 2 when the index is busy or of an unsupported version, or
// when some folder failed (covered folders are no failure); 130 when Ctrl+C
// stopped it. Any other failure escapes to the command tree (exit 1); every
// folder reported before it stays registered and ready.

#include <stop_token>
#include <string>
#include <vector>

#include "cli/command.h"
#include "core/roots/add_outcome.h"

namespace Kest::Cli {

class AddCommand {
 public:
  static Command Create();
  // Runs the whole command on the calling thread and gives the exit code.
  static int RunAsync(const std::vector<std::string>& paths, std::stop_token token);
  // The lines for one outcome, without their ends.
  static std::vector<std::string> Report(const Core::Roots::AddOutcome& outcome);
};

}  // namespace Kest::Cli
