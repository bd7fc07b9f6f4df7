/*
 * Carries out AddOperation. Add normalises the folder and checks that it exists, then reads the
 * registered roots twice: first to stop at a ready root that covers the folder or to switch to an
 * interrupted one, then to collect the roots inside the target. After that it records the volume,
 * takes the journal position, registers the root, merges the inner roots, runs the indexer, and
 * marks the root ready before the final commit. The indexed-file count adds up across every add,
 * and Finish uses it to decide on optimising.
 */
#include "core/roots/add_operation.h"

#include <vector>

#include "core/indexing/root_indexer.h"
#include "core/storage/index_writer.h"
#include "core/storage/path_key.h"
#include "windows/file_system.h"
#include "windows/system_error.h"
#include "windows/usn_journal.h"

namespace Kest::Core::Roots {

using Storage::PathKey;

namespace {

// Root holds the normalised folder, or the empty path itself; Result and MergedRoots stay unset.
AddOutcome Failed(const std::string& path, const std::string& folder, std::string message) {
  AddOutcome outcome;
  outcome.Path = path;
  outcome.Status = AddStatus::Failed;
  outcome.Root = folder;
  outcome.Message = std::move(message);
  return outcome;
}

}  // namespace

AddOutcome AddOperation::Add(const std::string& path, std::stop_token token) {
  // An empty path (an unset shell variable) names no folder at all.
  if (path.empty()) return Failed(path, path, "folder not found");
  // Every later check, key and stored root uses this normalised form, while outcome.Path keeps the
  // caller's text.
  std::string folder = PathKey::FullWithoutTrailingSeparator(path);
  // Both failures return before any write; a file in the folder's place only changes the message.
  if (!Windows::FileSystem::IsFolder(folder)) {
    return Failed(path, folder,
                  Windows::FileSystem::Exists(folder) ? "is a file; add the folder that contains it"
                                                      : "folder not found");
  }

  std::string key = PathKey::Of(folder);
  std::vector<Storage::RootRecord> roots = writer_.ListRoots();
  // In key order the first covering root is the outermost one.
  for (const auto& root : roots) {
    // The break stops at the first covering root, so only the outermost one decides whether the
    // add returns or is redirected.
    if (!PathKey::IsSameOrUnder(key, root.PathKey)) continue;
    if (root.IsReady) {
      AddOutcome outcome;
      outcome.Path = path;
      outcome.Status = AddStatus::AlreadyCovered;
      outcome.Root = root.Path;
      outcome.Message =
          root.PathKey == key ? "already registered" : "already covered by " + root.Path;
      return outcome;
    }
    // An interrupted add of it: take it up again, whole.
    folder = root.Path;
    key = root.PathKey;
    break;
  }
  bool resumed = false;
  std::vector<int64_t> inner_ids;
  std::vector<std::string> inner_paths;
  for (const auto& root : roots) {
    // A ready root at this key has already returned above, so reaching here means an interrupted
    // one.
    if (root.PathKey == key) {
      resumed = !root.IsReady;
    } else if (PathKey::IsSameOrUnder(root.PathKey, key)) {
      inner_ids.push_back(root.Id);
      inner_paths.push_back(root.Path);
    }
  }

  Windows::VolumeInfo volume;
  try {
    volume = Windows::VolumeInfo::ForPath(folder);
  } catch (const Windows::SystemError& error) {
    // This returns before EnsureVolume, so nothing is written.
    return Failed(path, folder, error.what());
  }
  int64_t volume_id = writer_.EnsureVolume(volume);
  // Before anything is walked, so the next update reads every change made
  // during the walk.
  std::optional<Windows::JournalPosition> position = QueryJournal(volume);
  // Durable from here on: an interrupted run leaves the root 'indexing'.
  int64_t root_id = writer_.BeginRoot(folder, volume_id);
  // The merge follows BeginRoot so the inner roots have a root id to join, and precedes the walk.
  if (!inner_ids.empty()) writer_.MergeRoots(root_id, inner_ids);

  Indexing::RootIndexResult result =
      Indexing::RootIndexer::Run({.Writer = writer_,
                                  .RootId = root_id,
                                  .RootPath = folder,
                                  .Progress = progress_,
                                  .TrackFileIds = volume.SupportsUsnJournal(),
                                  .Token = token,
                                  .Options = options_});
  indexed_files_ += result.Indexed;
  // The position taken before the walk is stored, not a fresh one, so the next update also reads
  // changes made during the walk; a missing position is passed on as well.
  writer_.RecordJournalPosition(volume_id, position);
  // If Run throws, this line is skipped and the root stays 'indexing' for a later add to resume.
  writer_.MarkRootReady(root_id);
  writer_.Commit();

  AddOutcome outcome;
  outcome.Path = path;
  outcome.Status = AddStatus::Indexed;
  outcome.Root = folder;
  outcome.Result = result;
  outcome.MergedRoots = std::move(inner_paths);
  outcome.Resumed = resumed;
  outcome.HasJournal = position.has_value();
  return outcome;
}

void AddOperation::Finish() {
  if (indexed_files_ >= 1 && ShouldOptimize(indexed_files_, writer_.CountFiles())) {
    writer_.Optimize();
  }
}

bool AddOperation::ShouldOptimize(int64_t indexed_files, int64_t content_files) {
  // Example: 250 indexed of 1000 content files gives 1000 >= 1000, so optimise; 249 gives 996, so
  // not.
  return indexed_files >= 1 && indexed_files * 4 >= content_files;
}

std::optional<Windows::JournalPosition> AddOperation::QueryJournal(
    const Windows::VolumeInfo& volume) {
  // Add reports a missing position here, or one from a failed query, as HasJournal false.
  if (!volume.SupportsUsnJournal()) return std::nullopt;
  try {
    return Windows::UsnJournal::QueryPosition(volume.MountPoint);
  } catch (const Windows::SystemError&) {
    // The root is indexed without a position; the next update rescans.
    return std::nullopt;
  }
}

}  // namespace Kest::Core::Roots
