#pragma once
// Brings every registered root up to date, one volume at a time. For each
// volume that holds roots it finds the volume through the roots' folders,
// opens its change journal when the file system keeps one, and either
// applies the journal or rescans the roots. Roots never finished, roots
// whose names are still to be recorded and roots whose ignore files changed
// are rescanned even when the journal is applied.
//
// The journal position stored at the end of a volume is the one read when
// its journal was opened, before any rescan, and the range applied ends
// there too: changes made while the update runs are read by the next one.
// The position and the ready marks are written only after the volume's
// work succeeded, so an interrupted volume is read again or rescanned.
// Volumes finished before a failure stay committed.

#include <cstdint>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "core/indexing/index_progress.h"
#include "core/indexing/indexing_options.h"
#include "core/storage/root_record.h"
#include "core/storage/volume_record.h"
#include "core/update/volume_update_result.h"
#include "windows/journal_position.h"
#include "windows/usn_journal.h"

namespace Kest::Core::Storage {
class IndexWriter;
}

namespace Kest::Core::Update {

class UpdateOperation {
 public:
  // The writer, options and progress are the command's and outlive the
  // operation; the rescans advance the progress.
  UpdateOperation(Storage::IndexWriter& writer, const Indexing::IndexingOptions& options,
                  Indexing::IndexProgress& progress)
      : writer_(writer), options_(options), progress_(progress) {}

  // One result per volume that holds roots, in volume id order.
  // OperationCanceledError and every unexpected failure are thrown.
  std::vector<VolumeUpdateResult> Run(bool rescan, std::stop_token token);

  // The full path of the path itself when it is a folder, else of its
  // nearest existing ancestor folder; none when no ancestor exists.
  static std::optional<std::string> ExistingAncestor(const std::string& path);

 private:
  // One volume with its roots (in key order): find it, open its journal,
  // choose between applying it and rescanning, apply, rescan, record the
  // position.
  VolumeUpdateResult UpdateVolume(const Storage::VolumeRecord& volume,
                                  const std::vector<Storage::RootRecord>& roots, bool rescan,
                                  std::stop_token token);
  // Applies the journal from the volume's recorded position up to the
  // reader's opening position to the roots given. The roots whose ignore
  // files changed; none, with the rescan reason set and the counts
  // cleared, when the journal no longer covers the recorded position.
  std::set<int64_t> ApplyJournal(const Storage::VolumeRecord& volume,
                                 const std::string& mount_point,
                                 const Windows::UsnJournalReader& reader,
                                 const std::vector<Storage::RootRecord>& roots,
                                 VolumeUpdateResult& result, std::stop_token token);
  // Walks each root in full, adding to the result. The roots whose folders
  // cannot be listed: they are left as they are.
  std::set<int64_t> Rescan(const std::vector<Storage::RootRecord>& roots, bool track_file_ids,
                           VolumeUpdateResult& result, std::stop_token token);
  // Stores the position read at opening and marks ready the roots whose
  // folders are there and readable, then commits.
  void RecordPosition(const Storage::VolumeRecord& volume,
                      const std::optional<Windows::JournalPosition>& opened,
                      const std::vector<Storage::RootRecord>& roots,
                      const std::set<int64_t>& unreadable);

  Storage::IndexWriter& writer_;
  const Indexing::IndexingOptions& options_;
  Indexing::IndexProgress& progress_;
};

}  // namespace Kest::Core::Update
