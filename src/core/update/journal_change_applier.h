#pragma once
// Brings the ready roots of one volume up to date from its change journal,
// without walking them. It reads every record of one range, keeps those of
// stored files and folders and of new items in known folders, merges the
// records of each file id, and changes the index in four passes:
//   1. stored folders that moved (one MoveTree each, parents first) or left
//      the roots (RemoveTree);
//   2. new folders, walked in full (only the top-most of nested new ones);
//   3. changed files: moved, re-read, stored by name only or removed;
//   4. files stored as unreadable, which are tried again every time.
// Stored items are found only by file id and their current path is asked
// of the file system, so renames become moves and unchanged content is not
// read again. Root folders are never moved or removed here: a moved or
// deleted root gives a warning; a changed ignore file names its root in
// RootsToRescan. The caller walks those roots.
//
// Commits every 500 index changes and at the end; a range applied again
// after an interruption does no harm (moves and upserts go by id and key).
// One applier serves one Apply, on one thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/indexing/file_reader.h"
#include "core/indexing/indexing_options.h"
#include "core/indexing/walk_item.h"
#include "core/storage/index_writer.h"
#include "core/storage/root_record.h"
#include "core/update/change_counts.h"
#include "core/update/eligibility_checker.h"
#include "windows/file_id.h"
#include "windows/usn_range_reader.h"
#include "windows/usn_record.h"

namespace Kest::Core::Update {

class JournalChangeApplier {
 public:
  // The current full path of an item, none when it is gone or cannot be
  // resolved: FileIdResolver::TryGetPath of the volume.
  using ResolvePath = std::function<std::optional<std::string>(const Windows::FileId&)>;
  // Reads [start, end) of the journal record by record: UsnJournalReader::Read.
  using ReadJournal = std::function<Windows::JournalReadStatus(
      uint64_t journal_id, int64_t start_usn, int64_t end_usn,
      const std::function<void(const Windows::UsnRecord&)>& on_record, std::stop_token token)>;

  // The merged reasons of one file id over the range.
  struct Change {
    Windows::UsnReason Reasons{};
    bool IsDirectory = false;  // as the first collected record said
  };

  // roots: the volume's roots to apply to (ready, nothing pending).
  JournalChangeApplier(Storage::IndexWriter& writer, const Indexing::IndexingOptions& options,
                       const std::vector<Storage::RootRecord>& roots, ResolvePath resolve);

  // Applies the records from start_usn up to end_usn. NotCovered, with
  // nothing changed or committed, when the journal no longer holds the
  // start. OperationCanceledError, database and walk failures end it; what
  // was committed before stays.
  Windows::JournalReadStatus Apply(const ReadJournal& read, uint64_t journal_id, int64_t start_usn,
                                   int64_t end_usn, ChangeCounts& counts, std::stop_token token);

  // In the order they arose.
  const std::vector<std::string>& Warnings() const { return warnings_; }
  // Roots whose ".gitignore" or ".ignore" files changed.
  const std::set<int64_t>& RootsToRescan() const { return roots_to_rescan_; }

 private:
  using FileId = Windows::FileId;

  void CollectChange(const Windows::UsnRecord& record);
  // The four passes, in the order Apply runs them.
  void ApplyKnownDirectories(ChangeCounts& counts, std::stop_token token);
  std::unordered_set<FileId> WalkNewDirectories(ChangeCounts& counts, std::stop_token token);
  void ApplyFiles(const std::unordered_set<FileId>& walked, ChangeCounts& counts,
                  std::stop_token token);
  void RetryUnreadable(const std::unordered_set<FileId>& walked, ChangeCounts& counts,
                       std::stop_token token);

  // The current paths of the new folders, in admission order, without
  // those unresolved, repeated or lying under another of them.
  std::vector<std::string> TopMostNewDirectories();
  // Records one item met by the walk of a new folder. Its file id; none
  // when it has none, and it is left out.
  std::optional<FileId> RecordWalkItem(const Storage::RootRecord& root,
                                       const Indexing::WalkItem& item, ChangeCounts& counts);
  // Stores a file met by the walk of a new folder, moving its row first
  // when the file was stored elsewhere.
  void RecordWalkedFile(const Storage::RootRecord& root, const Indexing::FileItem& item,
                        const FileId& id, const Indexing::IndexDocument* document,
                        Storage::SkipReason reason, ChangeCounts& counts);

  // One changed file that no walk met: removed, moved, left as stored or
  // stored again.
  void ApplyFile(const FileId& id, Windows::UsnReason reasons, ChangeCounts& counts);
  // A changed ignore file names its root, and the one it was stored under,
  // for a rescan.
  void NoteIgnoreFileChange(const std::optional<std::string>& current,
                            const Storage::IndexedEntry* stored, const Storage::RootRecord* root);
  // Why the changed file leaves the index, or how it stays: as Classify
  // says, "deleted" when it has no path, "outside the roots" when no root
  // covers it.
  Eligibility ClassifyChange(const std::optional<std::string>& current,
                             const Storage::RootRecord* root);

  // Reads the file and stores its content, or its name with the reader's
  // reason; an unreadable file only when store_unreadable. Whether it wrote.
  bool ReadAndStore(int64_t root_id, const Indexing::FileItem& item, const FileId& id,
                    bool store_unreadable);

  const std::optional<std::string>& PathOf(const FileId& id);
  const Storage::RootRecord* FindRoot(const std::string& path) const;
  bool IsEligibleNewDirectory(const FileId& id);
  static bool IsIgnoreFile(const std::optional<std::string>& path);
  static std::optional<FileId> TryFileId(const std::string& path);
  void Tick();

  Storage::IndexWriter& writer_;
  const Indexing::IndexingOptions& options_;
  ResolvePath resolve_;
  EligibilityChecker checker_;
  std::vector<Storage::RootRecord> roots_;  // longest key first
  std::unordered_map<FileId, std::optional<std::string>> paths_;
  std::vector<std::string> warnings_;
  std::set<int64_t> roots_to_rescan_;
  int32_t uncommitted_ = 0;

  // The working sets of Apply.
  Storage::IndexWriter::EntriesByFileId files_;
  Storage::IndexWriter::EntriesByFileId folders_;
  std::unordered_set<FileId> known_folders_;
  std::unordered_set<FileId> excluded_folders_;
  std::vector<FileId> new_folders_;  // in order of admission
  std::unordered_map<FileId, Change> changes_;
  std::vector<FileId> change_order_;  // file ids in the order first collected
};

}  // namespace Kest::Core::Update
