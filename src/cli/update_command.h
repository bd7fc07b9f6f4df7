#pragma once
// kest update: brings the index up to date with the changes on disk.
//
// Interactive: the progress line meanwhile, then one summary line per
// volume with its notes and warnings, all on standard error. Exit codes: 0;
// 2 when there is no index, the index is busy or of an unsupported version,
// or a volume was not available (the others are still updated); 130 when
// interrupted (volumes committed before stay). Other failures escape to the
// command tree (exit 1).
//
// Scheduled (--scheduled, started by the scheduled task): the same update
// without any console output, and exactly one update-log entry per run
// that is not cancelled: OK (0), SKIP when there is no index or it is busy
// (0), FAILED when a volume was unavailable or the run failed (2). A
// cancelled run writes no entry and ends with exit code 1.

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "cli/command.h"
#include "core/update/volume_update_result.h"

namespace Kest::Cli {

class UpdateCommand {
 public:
  static Command Create();
  static int RunAsync(bool rescan, std::stop_token token);
  static int RunScheduledAsync(std::stop_token token);
  // "<mount> via <method>: N added, N changed, N removed[, N moved] in T"
  // for an available volume.
  static std::string Summary(const Core::Update::VolumeUpdateResult& result);
};

}  // namespace Kest::Cli
