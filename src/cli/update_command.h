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

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "cli/command.h"
#include "core/update/update_log_entry.h"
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
  // What an interactive run prints once the volumes are done: a notice when
  // there are none; per volume its summary, or a "kest: volume ...; skipped"
  // line, then its notes and warnings indented; lines without their ends.
  static std::vector<std::string> Lines(const std::vector<Core::Update::VolumeUpdateResult>& results);
  // The entry of a scheduled run that finished: FAILED when a volume was
  // unavailable, else OK; the summaries of the available volumes joined by
  // "; "; the skipped volumes, notes and warnings as details.
  static Core::Update::UpdateLogEntry LogEntry(
      std::chrono::local_seconds started,
      const std::vector<Core::Update::VolumeUpdateResult>& results);
};

}  // namespace Kest::Cli
