/*
 * Runs one update over every volume that has roots and returns one result per such volume. For
 * each volume it checks that the mounted volume is the recorded one and opens its USN journal. It
 * then either applies the journal to the ready roots through JournalChangeApplier or settles on a
 * rescan reason. Next it walks every root that is not ready, has names pending or had an ignore
 * file change, or all roots once a reason exists. Last, it stores the journal position read at
 * opening and marks reachable, listable roots ready in one commit.
 */
#include "core/update/update_operation.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <set>
#include <variant>

#include "core/indexing/root_indexer.h"
#include "core/storage/index_writer.h"
#include "core/text/text_compare.h"
#include "core/update/journal_change_applier.h"
#include "windows/directory_listing.h"
#include "windows/file_id_resolver.h"
#include "windows/file_system.h"
#include "windows/path_util.h"
#include "windows/system_error.h"
#include "windows/usn_journal.h"
#include "windows/volume_info.h"

namespace Kest::Core::Update {

namespace {

using Storage::RootRecord;
using Windows::FileSystem;
using Windows::PathUtil;

constexpr std::string_view kNamesPendingNote =
    "index upgraded: recording the names of files whose content isn't indexed, for `kest find` (once)";

// The volume as one of its roots' folders (or their nearest ancestor) shows it now.
std::optional<Windows::VolumeInfo> FindVolume(const std::vector<RootRecord>& roots) {
  // Roots are tried in order. A root whose path has no existing ancestor is passed over, and a
  // SystemError from one root moves on to the next.
  for (const RootRecord& root : roots) {
    std::optional<std::string> folder = UpdateOperation::ExistingAncestor(root.Path);
    if (!folder) continue;
    try {
      return Windows::VolumeInfo::ForPath(*folder);
    } catch (const Windows::SystemError&) {
    }
  }
  return std::nullopt;
}

// Why the folder cannot be listed; none when it can.
std::optional<std::string> Unlistable(const std::string& folder) {
  try {
    // The listing is made only to learn whether it throws; its entries are discarded.
    Windows::DirectoryListing::List(folder);
    return std::nullopt;
  } catch (const Windows::SystemError& error) {
    return Windows::SystemError::Describe(error.Code());
  }
}

VolumeUpdateResult Unavailable(const std::vector<RootRecord>& roots) {
  std::string paths;
  for (const RootRecord& root : roots) paths += (paths.empty() ? "" : ", ") + root.Path;
  VolumeUpdateResult result;
  // Run passes only non-empty root lists, so front() is valid. The first root's path stands in as
  // the mount point because no volume was found.
  result.MountPoint = roots.front().Path;
  result.Unavailable = "not available (roots: " + paths + ")";
  return result;
}

// The roots, in their order, that keep holds for.
template <typename Keep>
std::vector<RootRecord> RootsWhere(const std::vector<RootRecord>& roots, Keep keep) {
  std::vector<RootRecord> kept;
  std::copy_if(roots.begin(), roots.end(), std::back_inserter(kept), keep);
  return kept;
}

// The volume's journal reader, or why there is none.
Windows::UsnJournalReader::OpenResult OpenJournal(const Windows::VolumeInfo& info) {
  // Checking support first gives a reason that names the file system instead of an open failure.
  if (!info.SupportsUsnJournal()) return info.FileSystem + " has no USN Journal";
  return Windows::UsnJournalReader::TryOpen(info.MountPoint);
}

// Why every root of the volume is rescanned; none when the journal is applied.
std::optional<std::string> ChooseRescanReason(bool rescan,
                                              const Windows::UsnJournalReader::OpenResult& journal,
                                              const Storage::VolumeRecord& volume) {
  // Precedence: an explicit rescan, then a failed open, then a missing journal id or last USN.
  if (rescan) return "--rescan";
  if (const auto* no_reader = std::get_if<std::string>(&journal)) return *no_reader;
  if (!volume.JournalId || !volume.LastUsn) return "no journal position was recorded";
  return std::nullopt;
}

}  // namespace

std::vector<VolumeUpdateResult> UpdateOperation::Run(bool rescan, std::stop_token token) {
  std::vector<RootRecord> all_roots = writer_.ListRoots();
  std::vector<VolumeUpdateResult> results;
  for (const Storage::VolumeRecord& volume : writer_.ListVolumes()) {
    std::vector<RootRecord> roots =
        RootsWhere(all_roots, [&](const RootRecord& root) { return root.VolumeId == volume.Id; });
    // A volume without roots gets no result at all.
    if (roots.empty()) continue;
    results.push_back(UpdateVolume(volume, roots, rescan, token));
  }
  return results;
}

VolumeUpdateResult UpdateOperation::UpdateVolume(const Storage::VolumeRecord& volume,
                                                 const std::vector<RootRecord>& roots, bool rescan,
                                                 std::stop_token token) {
  auto start = std::chrono::steady_clock::now();
  std::optional<Windows::VolumeInfo> info = FindVolume(roots);
  // Unplugged, or another volume mounted where it was: nothing is written for it.
  if (!info || !Text::EqualsIgnoreCase(info->GuidPath, volume.GuidPath)) return Unavailable(roots);

  VolumeUpdateResult result;
  result.MountPoint = info->MountPoint;
  // Only available volumes get an engaged Notes; Unavailable leaves it empty.
  result.Notes.emplace();

  // The position stored at the end is the one read at this opening.
  Windows::UsnJournalReader::OpenResult journal = OpenJournal(*info);
  // reader is null only when the open failed. ChooseRescanReason then returns that failure as the
  // reason, so *reader is dereferenced below only when the journal path runs.
  const auto* reader = std::get_if<Windows::UsnJournalReader>(&journal);
  result.RescanReason = ChooseRescanReason(rescan, journal, volume);

  // Never finished, or names still to record: walked whichever way the volume goes.
  std::set<int64_t> walk;
  for (const RootRecord& root : roots) {
    // These roots are kept out of the applier, which expects ready roots with nothing pending.
    if (!root.IsReady || root.NamesPending) walk.insert(root.Id);
  }
  if (std::any_of(roots.begin(), roots.end(),
                  [](const RootRecord& root) { return root.NamesPending; })) {
    result.Notes->emplace_back(kNamesPendingNote);
  }

  if (!result.RescanReason) {
    std::vector<RootRecord> applied =
        RootsWhere(roots, [&](const RootRecord& root) { return !walk.contains(root.Id); });
    std::set<int64_t> ignore_changed =
        ApplyJournal(volume, info->MountPoint, *reader, applied, result, token);
    // Roots whose ignore files changed are walked in full, since one ignore file can change what
    // the whole root holds.
    walk.insert(ignore_changed.begin(), ignore_changed.end());
  }

  // A reason found by the journal step rescans every root too.
  std::vector<RootRecord> rescanned = RootsWhere(
      roots, [&](const RootRecord& root) { return result.RescanReason || walk.contains(root.Id); });
  std::set<int64_t> unreadable = Rescan(rescanned, info->SupportsUsnJournal(), result, token);

  // A reader exists even under --rescan or with no recorded position, so those runs still store a
  // fresh position; only a failed open clears it.
  RecordPosition(volume, reader ? std::optional(reader->Position()) : std::nullopt, roots,
                 unreadable);
  result.Elapsed = std::chrono::steady_clock::now() - start;
  return result;
}

std::set<int64_t> UpdateOperation::ApplyJournal(const Storage::VolumeRecord& volume,
                                                const std::string& mount_point,
                                                const Windows::UsnJournalReader& reader,
                                                const std::vector<RootRecord>& roots,
                                                VolumeUpdateResult& result, std::stop_token token) {
  Windows::FileIdResolver resolver(mount_point);
  // The resolver lives on this stack frame and the lambda holds it by reference, which is fine
  // because the applier does not outlive this call.
  JournalChangeApplier applier(writer_, options_, roots, [&resolver](const Windows::FileId& id) {
    return resolver.TryGetPath(id);
  });
  auto read = [&reader](uint64_t journal_id, int64_t from, int64_t to,
                        const std::function<void(const Windows::UsnRecord&)>& on_record,
                        std::stop_token stop) {
    return reader.Read(journal_id, from, to, on_record, stop);
  };
  Windows::JournalReadStatus status = applier.Apply(
      read, *volume.JournalId, *volume.LastUsn, reader.Position().NextUsn, result.Counts, token);
  // Warnings are kept even when the range was not covered.
  result.Warnings = applier.Warnings();
  if (status == Windows::JournalReadStatus::NotCovered) {
    result.RescanReason = "the USN Journal was reset or overwritten since the last update";
    // NotCovered means Apply changed nothing, and every root is about to be walked and counted
    // afresh. Clearing the counts and returning no roots avoids counting twice.
    result.Counts = {};
    return {};
  }
  // The journal mode is reported only when the journal was actually applied.
  result.JournalMode = reader.Mode();
  return applier.RootsToRescan();
}

std::set<int64_t> UpdateOperation::Rescan(const std::vector<RootRecord>& roots, bool track_file_ids,
                                          VolumeUpdateResult& result, std::stop_token token) {
  std::set<int64_t> unreadable;
  for (const RootRecord& root : roots) {
    if (!FileSystem::IsFolder(root.Path)) {
      result.Warnings.push_back("root folder " + root.Path +
                                " is missing; its files stay indexed until it's back or removed");
      // A missing root goes into neither the walk nor unreadable. RecordPosition also leaves it
      // not ready, because its IsFolder check fails.
      continue;
    }
    // A walk that cannot list the root would find it empty and drop every row.
    if (std::optional<std::string> reason = Unlistable(root.Path)) {
      // Entering the root here keeps RecordPosition from marking it ready, so the next update
      // walks it again.
      unreadable.insert(root.Id);
      result.Warnings.push_back("root folder " + root.Path + " cannot be read (" + *reason +
                                "); its files stay indexed until it can be read or is removed");
      continue;
    }
    Indexing::RootIndexResult rescanned =
        Indexing::RootIndexer::Run({.Writer = writer_,
                                    .RootId = root.Id,
                                    .RootPath = root.Path,
                                    .Progress = progress_,
                                    .TrackFileIds = track_file_ids,
                                    .Token = token,
                                    .Options = options_});
    // The walk's counts are narrowed to the int32 fields of ChangeCounts.
    result.Counts.Added += static_cast<int32_t>(rescanned.Added);
    result.Counts.Changed += static_cast<int32_t>(rescanned.Changed);
    result.Counts.Removed += static_cast<int32_t>(rescanned.Removed);
    if (rescanned.InaccessibleDirectories > 0) {
      result.Warnings.push_back(root.Path + ": " +
                                std::to_string(rescanned.InaccessibleDirectories) +
                                Indexing::RootIndexResult::kInaccessibleText);
    }
    if (rescanned.TooDeepDirectories > 0) {
      result.Warnings.push_back(root.Path + ": " + std::to_string(rescanned.TooDeepDirectories) +
                                Indexing::RootIndexResult::kTooDeepText);
    }
  }
  return unreadable;
}

void UpdateOperation::RecordPosition(const Storage::VolumeRecord& volume,
                                     const std::optional<Windows::JournalPosition>& opened,
                                     const std::vector<RootRecord>& roots,
                                     const std::set<int64_t>& unreadable) {
  // Without a reader this clears the recorded position, so the next update rescans again.
  writer_.StoreJournalPosition(volume.Id, opened ? std::optional(opened->JournalId) : std::nullopt,
                               opened ? std::optional(opened->NextUsn) : std::nullopt);
  for (const RootRecord& root : roots) {
    // A root is marked ready only if it exists and could be listed. That includes roots just
    // walked for the first time, and ready roots kept through the journal.
    if (FileSystem::IsFolder(root.Path) && !unreadable.contains(root.Id)) {
      writer_.MarkRootReady(root.Id);
    }
  }
  // The position and the ready flags are committed together.
  writer_.Commit();
}

std::optional<std::string> UpdateOperation::ExistingAncestor(const std::string& path) {
  std::string folder = PathUtil::FullPath(path);
  for (;;) {
    // For a path whose last folder is gone, the loop climbs one parent at a time. It returns none
    // when Parent returns the same path, meaning the top was reached without finding a folder.
    if (FileSystem::IsFolder(folder)) return folder;
    std::string parent = PathUtil::Parent(folder);
    if (parent == folder) return std::nullopt;
    folder = std::move(parent);
  }
}

}  // namespace Kest::Core::Update
