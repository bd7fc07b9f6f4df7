/*
 * Prints the status report. Run passes Answer to ReadAttempt::Run. Answer opens the default index,
 * then writes the path, size, file counts, latest update time and the schedule lines through
 * StdoutLines. It then writes one block per volume that has roots, built by VolumeLines and ended
 * by UpdatePath. UpdatePath probes the live volume and its change journal, while everything else
 * comes from the index.
 */
#include "cli/status_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "base/errors.h"
#include "cli/output/format.h"
#include "cli/output/stdout_lines.h"
#include "cli/read_attempt.h"
#include "cli/report.h"
#include "cli/roots_command.h"
#include "cli/schedule_command.h"
#include "core/storage/index_location.h"
#include "core/storage/index_reader.h"
#include "windows/file_system.h"
#include "windows/system_error.h"
#include "windows/usn_journal.h"
#include "windows/volume_info.h"

namespace Kest::Cli {

using Core::Storage::RootRecord;
using Core::Storage::UtcTime;
using Core::Storage::VolumeRecord;
using Output::Format;

namespace {

// Nine spaces, the width of labels such as "Index:   ", so a note lines up under the value above
// it.
constexpr const char* kNoteIndent = "         ";

// The journal id is printed as 16 zero-padded hex digits. For example, id 26 with LastUsn 42 gives
// "id 0x000000000000001a, position 42".
std::string JournalText(const VolumeRecord& volume) {
  if (!volume.JournalId) return "no position recorded";
  // Sixteen hex digits plus the terminator fit well within 24 bytes.
  char id[24];
  std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(*volume.JournalId));
  return std::string("id 0x") + id + ", position " +
         (volume.LastUsn ? std::to_string(*volume.LastUsn) : "");
}

}  // namespace

Command StatusCommand::Create() {
  auto app = std::make_shared<CLI::App>(
      "Show index location, size, and how each volume is kept up to date.", "status");
  return {app, SyncAction([] { return Run(); })};
}

int StatusCommand::Run() { return ReadAttempt::Run(Answer); }

int StatusCommand::Answer(ReadAttempt& attempt) {
  const std::string path = Core::Storage::IndexLocation::DefaultPath();
  std::optional<Core::Storage::IndexReader> reader;
  try {
    // An empty reader, like one without tables, is reported as an index not yet created;
    // InvalidOperationError ends the command as a failure.
    reader = attempt.Open(path);
  } catch (const Core::InvalidOperationError& error) {
    return Report::Fail(error.what());
  }
  attempt.Showing();
  Output::StdoutLines out;
  out.Write("Index:   " + path);
  // A file without tables is a first add that has not committed its schema.
  if (!reader || !reader->HasTables()) {
    out.Write(std::string(kNoteIndent) + "(not created yet; run `kest add <path>`)");
    out.Dispose();
    return ExitCode::Success;
  }
  // The main file alone: opening the reader makes a shared-memory file of
  // its own, which would otherwise count.
  out.Write("Size:    " + Format::Bytes(Windows::FileSystem::FileLength(path).value_or(0)));
  // Listed once and reused for the file count, the names note, the latest update time and the
  // per-volume grouping.
  const std::vector<RootRecord> roots = reader->ListRoots();
  out.Write(FilesLine(reader->CountFiles(), reader->CountNameOnlyFiles(), roots.size()));
  if (std::any_of(roots.begin(), roots.end(),
                  [](const RootRecord& root) { return root.NamesPending; })) {
    out.Write(std::string(kNoteIndent) +
              "(run `kest update` once to record the names of files whose content isn't indexed)");
  }
  if (!roots.empty()) {
    // Each root counts with UpdatedAt, or with AddedAt if it was never updated. For example, one
    // root updated at 10:00 and another added at 11:00 but never updated give 11:00.
    UtcTime latest = roots.front().UpdatedAt.value_or(roots.front().AddedAt);
    for (const RootRecord& root : roots)
      latest = std::max(latest, root.UpdatedAt.value_or(root.AddedAt));
    out.Write("Updated: " + RootsCommand::LocalTime(latest));
  }
  // Lines are pulled one at a time. A SystemError stops the schedule lines at that point and is
  // reported on standard error.
  ScheduleCommand::StatusLines schedule;
  try {
    while (std::optional<std::string> line = schedule.Next()) out.Write(*line);
  } catch (const Windows::SystemError& error) {
    // An unreadable log leaves the rest of the report as it is.
    Report::Problem(error.what());
  }
  // Volumes with no roots of their own are left out; roots are matched to a volume by VolumeId.
  for (const VolumeRecord& volume : reader->ListVolumes()) {
    std::vector<RootRecord> own;
    std::copy_if(roots.begin(), roots.end(), std::back_inserter(own),
                 [&](const RootRecord& root) { return root.VolumeId == volume.Id; });
    if (own.empty()) continue;
    for (const std::string& line : VolumeLines(volume, own)) out.Write(line);
    // Worked out once the lines above are out: it opens the volume's journal.
    out.Write("  Update:  " + UpdatePath(own, volume));
  }
  reader->Dispose();
  out.Dispose();
  return ExitCode::Success;
}

// For example, (5, 0, 1) gives "... 5 with searchable text, in 1 root" (numbers as Format::Count
// writes them). The name-only part appears only when that count is positive, and "root" is
// singular only for exactly one.
std::string StatusCommand::FilesLine(std::int64_t files, std::int64_t name_only, size_t roots) {
  std::string line = "Files:   " + Format::Count(files) + " with searchable text";
  if (name_only > 0) line += ", " + Format::Count(name_only) + " more by name only";
  return line + ", in " + Format::Count(static_cast<std::int64_t>(roots)) +
         (roots == 1 ? " root" : " roots");
}

std::vector<std::string> StatusCommand::VolumeLines(const VolumeRecord& volume,
                                                    const std::vector<RootRecord>& roots) {
  // Roots are joined by ", ", and each one not ready is marked "(interrupted)".
  std::string listed;
  for (const RootRecord& root : roots) {
    if (!listed.empty()) listed += ", ";
    listed += root.Path + (root.IsReady ? "" : " (interrupted)");
  }
  return {"", "Volume " + volume.GuidPath, "  Roots:   " + listed,
          "  Journal: " + JournalText(volume)};
}

// The first root whose path is still a folder stands for the volume. If there is none, or its
// volume info fails, the volume is reported as not available.
std::string StatusCommand::UpdatePath(const std::vector<RootRecord>& roots,
                                      const VolumeRecord& volume) {
  auto present = std::find_if(roots.begin(), roots.end(), [](const RootRecord& root) {
    return Windows::FileSystem::IsFolder(root.Path);
  });
  if (present == roots.end()) return "volume not available (roots missing)";
  std::optional<Windows::VolumeInfo> info;
  try {
    info = Windows::VolumeInfo::ForPath(present->Path);
  } catch (const Windows::SystemError& error) {
    return std::string("volume not available (") + error.what() + ")";
  }
  if (!info->SupportsUsnJournal())
    return "rescan only: " + info->FileSystem + " has no USN Journal";
  // TryOpen yields either an open reader or the reason it could not open one.
  Windows::UsnJournalReader::OpenResult open = Windows::UsnJournalReader::TryOpen(info->MountPoint);
  auto* journal = std::get_if<Windows::UsnJournalReader>(&open);
  if (!journal) return "rescan only: " + std::get<std::string>(open);
  const std::string access = journal->Mode() == Windows::JournalAccessMode::Unprivileged
                                 ? "USN Journal (unprivileged, no elevation needed)"
                                 : "USN Journal (privileged)";
  // The position is read and the journal closed before the comparison below.
  const Windows::JournalPosition position = journal->Position();
  journal->Dispose();
  if (!volume.JournalId) return access + ", after one rescan to record a position";
  // A different journal id means the journal was replaced. A stored LastUsn below FirstUsn means
  // records were dropped: for example, LastUsn 500 against FirstUsn 800. Either case needs one
  // rescan first.
  if (*volume.JournalId != position.JournalId ||
      (volume.LastUsn && *volume.LastUsn < position.FirstUsn)) {
    return access +
           ", after one rescan: the journal was reset or overwritten since the last update";
  }
  return access;
}

}  // namespace Kest::Cli
