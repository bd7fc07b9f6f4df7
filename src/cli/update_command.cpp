/*
 * Builds the "update" command, whose action runs either the interactive or the scheduled path.
 * Both call Update, which ties the writer to the stop token and runs an UpdateOperation. The
 * interactive path opens the writer through OpenWriter, shows a ProgressLine and prints Lines. The
 * scheduled path prints nothing; it logs SKIP for a missing or busy index, logs FAILED with KindOf
 * for an escaping exception, and otherwise logs the LogEntry. A cancelled scheduled run is
 * rethrown and logged nowhere.
 */
#include "cli/update_command.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <memory>

#include "base/errors.h"
#include "cli/no_roots.h"
#include "cli/open_writer.h"
#include "cli/output/format.h"
#include "cli/output/progress_line.h"
#include "cli/report.h"
#include "core/indexing/index_progress.h"
#include "core/indexing/indexing_options.h"
#include "core/storage/index_busy_exception.h"
#include "core/storage/index_location.h"
#include "core/storage/index_writer.h"
#include "core/storage/sqlite_error.h"
#include "core/update/update_log.h"
#include "core/update/update_operation.h"
#include "windows/file_system.h"
#include "windows/system_error.h"

namespace Kest::Cli {

namespace {

using Core::Update::UpdateLog;
using Core::Update::UpdateLogEntry;
using Core::Update::UpdateOperation;
using Core::Update::VolumeUpdateResult;
using Output::Format;

constexpr const char* kInterrupted =
    "Interrupted. The index is consistent; run `kest update` again to finish.";

// The writer is told to stop on the same token before the operation starts; the operation uses the
// default indexing options.
std::vector<VolumeUpdateResult> Update(Core::Storage::IndexWriter& writer,
                                       Core::Indexing::IndexProgress& progress, bool rescan,
                                       std::stop_token token) {
  writer.StopWhen(token);
  UpdateOperation operation(writer, Core::Indexing::IndexingOptions::Default(), progress);
  return operation.Run(rescan, std::move(token));
}

// A single skipped volume makes both kinds of run count as failed.
bool AnyUnavailable(const std::vector<VolumeUpdateResult>& results) {
  for (const VolumeUpdateResult& result : results) {
    if (result.Unavailable) return true;
  }
  return false;
}

// The kind of an unexpected failure, for the detail of a FAILED entry.
std::string KindOf(const std::exception& failure) {
  // The casts are tried in this order and the first match names the kind; an exception matching
  // none of them is "Exception".
  if (dynamic_cast<const Core::Storage::SqliteError*>(&failure)) return "SqliteError";
  if (dynamic_cast<const Windows::SystemError*>(&failure)) return "SystemError";
  if (dynamic_cast<const Core::InvalidOperationError*>(&failure)) return "InvalidOperationError";
  if (dynamic_cast<const Core::IoError*>(&failure)) return "IoError";
  if (dynamic_cast<const std::filesystem::filesystem_error*>(&failure)) return "FileSystemError";
  return "Exception";
}

}  // namespace

Command UpdateCommand::Create() {
  auto app =
      std::make_shared<CLI::App>("Bring the index up to date with changes on disk.", "update");
  // Held in shared_ptrs so the action reads the parsed values after Create returns.
  auto rescan = std::make_shared<bool>(false);
  auto scheduled = std::make_shared<bool>(false);
  app->add_flag("--rescan", *rescan, "Rescan every root instead of reading the USN Journal");
  // Started by the scheduled task; not shown in the help text.
  app->add_flag("--scheduled", *scheduled)->group("");
  return {app, CancellableAction([rescan, scheduled](std::stop_token token) {
            return *scheduled ? RunScheduledAsync(std::move(token))
                              : RunAsync(*rescan, std::move(token));
          })};
}

// The method comes from JournalMode; neither journal mode means a rescan, with empty parentheses
// when no reason is given. "moved" appears only for a count above zero.
std::string UpdateCommand::Summary(const VolumeUpdateResult& result) {
  std::string method;
  if (result.JournalMode == Windows::JournalAccessMode::Privileged) {
    method = "USN Journal";
  } else if (result.JournalMode == Windows::JournalAccessMode::Unprivileged) {
    method = "USN Journal (unprivileged)";
  } else {
    method = "rescan (" + result.RescanReason.value_or("") + ")";
  }
  const auto& counts = result.Counts;
  std::string text = result.MountPoint + " via " + method + ": " + Format::Count(counts.Added) +
                     " added, " + Format::Count(counts.Changed) + " changed, " +
                     Format::Count(counts.Removed) + " removed";
  if (counts.Moved > 0) text += ", " + Format::Count(counts.Moved) + " moved";
  return text + " in " + Format::Duration(result.Elapsed);
}

// Empty results give just the no-roots notice; otherwise each volume contributes its line, then
// its notes, then its warnings.
std::vector<std::string> UpdateCommand::Lines(const std::vector<VolumeUpdateResult>& results) {
  std::vector<std::string> lines;
  if (results.empty()) lines.push_back(kNoRootsReport);
  for (const VolumeUpdateResult& result : results) {
    lines.push_back(result.Unavailable ? "kest: volume " + *result.Unavailable + "; skipped"
                                       : Summary(result));
    for (const std::string& note : result.Notes.value_or(std::vector<std::string>{}))
      lines.push_back("  note: " + note);
    for (const std::string& warning : result.Warnings) lines.push_back("  warning: " + warning);
  }
  return lines;
}

// Summaries of the available volumes are joined by "; ". With no results the summary is "no roots
// registered yet"; when every volume was unavailable it is "no volume available".
UpdateLogEntry UpdateCommand::LogEntry(std::chrono::local_seconds started,
                                       const std::vector<VolumeUpdateResult>& results) {
  std::vector<std::string> details;
  std::string summary;
  for (const VolumeUpdateResult& result : results) {
    if (result.Unavailable) details.push_back("volume " + *result.Unavailable + "; skipped");
    for (const std::string& note : result.Notes.value_or(std::vector<std::string>{}))
      details.push_back("note: " + note);
    for (const std::string& warning : result.Warnings) details.push_back("warning: " + warning);
    if (!result.Unavailable) summary += (summary.empty() ? "" : "; ") + Summary(result);
  }
  if (results.empty()) {
    summary = "no roots registered yet";
  } else if (summary.empty()) {
    summary = "no volume available";
  }
  return {started, AnyUnavailable(results) ? "FAILED" : "OK", summary, details};
}

int UpdateCommand::RunAsync(bool rescan, std::stop_token token) {
  const std::string index = Core::Storage::IndexLocation::DefaultPath();
  // Updating creates no index: there would be nothing in it to update.
  if (!Windows::FileSystem::Exists(index)) return Report::Fail(kNoRootsFailure);
  std::optional<Core::Storage::IndexWriter> writer = OpenWriter(index);
  // OpenWriter yields nothing after reporting its own failure.
  if (!writer) return ExitCode::Failure;

  Core::Indexing::IndexProgress progress;
  // Declared after the writer, so it goes first on every way out.
  Output::ProgressLine line(progress);
  std::vector<VolumeUpdateResult> results;
  try {
    results = Update(*writer, progress, rescan, token);
  } catch (const Core::OperationCanceledError&) {
    // A cancellation the token did not request is rethrown instead of being reported as an
    // interruption.
    if (!token.stop_requested()) throw;
    line.Print({kInterrupted});
    return ExitCode::Interrupted;
  }

  line.Print(Lines(results));
  return AnyUnavailable(results) ? ExitCode::Failure : ExitCode::Success;
}

int UpdateCommand::RunScheduledAsync(std::stop_token token) {
  // Every entry of this run, whichever path writes it, shares the same started time.
  UpdateLog log(UpdateLog::DefaultPath(), UpdateLog::kDefaultMaxBytes);
  const auto started = UpdateLogEntry::Now();
  auto write = [&](std::string status, std::string summary, std::vector<std::string> details = {}) {
    log.Append({started, std::move(status), std::move(summary), std::move(details)});
  };

  const std::string index = Core::Storage::IndexLocation::DefaultPath();
  if (!Windows::FileSystem::Exists(index)) {
    write("SKIP", "no roots registered yet (kest add <path>)");
    return ExitCode::Success;
  }
  try {
    std::vector<VolumeUpdateResult> results;
    {
      std::optional<Core::Storage::IndexWriter> writer;
      try {
        // A busy index is logged as SKIP and counts as success, because the next scheduled run
        // catches up.
        writer.emplace(Core::Storage::IndexWriter::Open(index));
      } catch (const Core::Storage::IndexBusyException&) {
        write("SKIP", "index busy (another kest command is running); next run will catch up");
        return ExitCode::Success;
      }
      Core::Indexing::IndexProgress progress;
      // Scheduled runs always read the journal and never force a rescan.
      results = Update(*writer, progress, false, token);
    }  // the lock is released before the entry is written

    UpdateLogEntry entry = LogEntry(started, results);
    log.Append(entry);
    return entry.IsFailure() ? ExitCode::Failure : ExitCode::Success;
  } catch (const Core::OperationCanceledError&) {
    throw;  // no entry for a run that was stopped
  } catch (const std::exception& failure) {
    // The detail holds only the kind from KindOf; the message becomes the summary.
    write("FAILED", failure.what(), {KindOf(failure)});
    return ExitCode::Failure;
  }
}

}  // namespace Kest::Cli
