#include "core/update/update_operation.h"

#include <algorithm>
#include <chrono>
#include <set>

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
  result.MountPoint = roots.front().Path;
  result.Unavailable = "not available (roots: " + paths + ")";
  return result;
}

}  // namespace

std::vector<VolumeUpdateResult> UpdateOperation::Run(bool rescan, std::stop_token token) {
  std::vector<RootRecord> all_roots = writer_.ListRoots();
  std::vector<VolumeUpdateResult> results;
  for (const Storage::VolumeRecord& volume : writer_.ListVolumes()) {
    std::vector<RootRecord> roots;
    std::copy_if(all_roots.begin(), all_roots.end(), std::back_inserter(roots),
                 [&](const RootRecord& root) { return root.VolumeId == volume.Id; });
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
  result.Notes.emplace();

  std::optional<Windows::UsnJournalReader> reader;
  std::string no_reader = info->FileSystem + " has no USN Journal";
  if (info->SupportsUsnJournal()) {
    Windows::UsnJournalReader::OpenResult open =
        Windows::UsnJournalReader::TryOpen(info->MountPoint);
    if (auto* journal = std::get_if<Windows::UsnJournalReader>(&open)) {
      reader.emplace(std::move(*journal));
    } else {
      no_reader = std::get<std::string>(open);
    }
  }
  std::optional<Windows::JournalPosition> opened;
  if (reader) opened = reader->Position();

  if (rescan) {
    result.RescanReason = "--rescan";
  } else if (!reader) {
    result.RescanReason = no_reader;
  } else if (!volume.JournalId || !volume.LastUsn) {
    result.RescanReason = "no journal position was recorded";
  }

  std::set<int64_t> walk;
  std::vector<RootRecord> applied;
  for (const RootRecord& root : roots) {
    if (!root.IsReady || root.NamesPending) {
      walk.insert(root.Id);
    } else {
      applied.push_back(root);
    }
  }
  if (std::any_of(roots.begin(), roots.end(),
                  [](const RootRecord& root) { return root.NamesPending; })) {
    result.Notes->emplace_back(kNamesPendingNote);
  }

  if (!result.RescanReason) {
    Windows::FileIdResolver resolver(info->MountPoint);
    JournalChangeApplier applier(
        writer_, options_, applied,
        [&resolver](const Windows::FileId& id) { return resolver.TryGetPath(id); });
    auto read = [&reader](uint64_t journal_id, int64_t from, int64_t to,
                          const std::function<void(const Windows::UsnRecord&)>& on_record,
                          std::stop_token stop) {
      return reader->Read(journal_id, from, to, on_record, stop);
    };
    Windows::JournalReadStatus status = applier.Apply(read, *volume.JournalId, *volume.LastUsn,
                                                      opened->NextUsn, result.Counts, token);
    result.Warnings = applier.Warnings();
    if (status == Windows::JournalReadStatus::NotCovered) {
      result.RescanReason = "the USN Journal was reset or overwritten since the last update";
      result.Counts = {};
    } else {
      result.JournalMode = reader->Mode();
      walk.insert(applier.RootsToRescan().begin(), applier.RootsToRescan().end());
    }
  }

  std::set<int64_t> unreadable;
  for (const RootRecord& root : roots) {
    if (!result.RescanReason && !walk.contains(root.Id)) continue;
    if (!FileSystem::IsFolder(root.Path)) {
      result.Warnings.push_back("root folder " + root.Path +
                                " is missing; its files stay indexed until it's back or removed");
      continue;
    }
    // A walk that cannot list the root would find it empty and drop every row.
    if (std::optional<std::string> reason = Unlistable(root.Path)) {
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
                                    .TrackFileIds = info->SupportsUsnJournal(),
                                    .Token = token,
                                    .Options = options_});
    result.Counts.Added += static_cast<int32_t>(rescanned.Added);
    result.Counts.Changed += static_cast<int32_t>(rescanned.Changed);
    result.Counts.Removed += static_cast<int32_t>(rescanned.Removed);
    if (rescanned.TooDeepDirectories > 0) {
      result.Warnings.push_back(root.Path + ": " + std::to_string(rescanned.TooDeepDirectories) +
                                Indexing::RootIndexResult::kTooDeepText);
    }
  }

  // Without a reader this clears the recorded position, so the next update rescans again.
  writer_.StoreJournalPosition(volume.Id, opened ? std::optional(opened->JournalId) : std::nullopt,
                               opened ? std::optional(opened->NextUsn) : std::nullopt);
  for (const RootRecord& root : roots) {
    if (FileSystem::IsFolder(root.Path) && !unreadable.contains(root.Id)) {
      writer_.MarkRootReady(root.Id);
    }
  }
  writer_.Commit();
  result.Elapsed = std::chrono::steady_clock::now() - start;
  return result;
}

std::optional<std::string> UpdateOperation::ExistingAncestor(const std::string& path) {
  std::string folder = PathUtil::FullPath(path);
  for (;;) {
    if (FileSystem::IsFolder(folder)) return folder;
    std::string parent = PathUtil::Parent(folder);
    if (parent == folder) return std::nullopt;
    folder = std::move(parent);
  }
}

}  // namespace Kest::Core::Update
