/*
 * Applies the changes one journal read reports for a volume to the stored index. Apply loads the
 * stored files and folders of the roots by file reference number and merges the records into one
 * Change per id through CollectChange. It then runs fixed passes: moves and removals of stored
 * folders, walks of newly created folders, per-file changes, and a retry of unreadable files,
 * ending with a commit. Later passes rely on earlier ones: files see folder paths already moved,
 * and files recorded by a walk are skipped afterwards. Paths are resolved once per id and cached,
 * and Tick commits every kChangesPerCommit writes.
 */
#include "core/update/journal_change_applier.h"

#include <algorithm>

#include "base/errors.h"
#include "core/indexing/file_decision.h"
#include "core/indexing/root_index_result.h"
#include "core/indexing/walker.h"
#include "core/storage/path_key.h"
#include "core/text/text_compare.h"
#include "windows/file_identity.h"
#include "windows/path_util.h"
#include "windows/system_error.h"
#include "windows/utc_ticks.h"

namespace Kest::Core::Update {

namespace {

using Indexing::FileItem;
using Indexing::IndexDocument;
using Storage::IndexedEntry;
using Storage::PathKey;
using Storage::RootRecord;
using Storage::SkipReason;
using Windows::PathUtil;
using Windows::UsnReason;

constexpr int32_t kChangesPerCommit = 500;

void ThrowIfCancelled(const std::stop_token& token) {
  if (token.stop_requested()) throw OperationCanceledError();
}

// Counts separators; used to put shallower folders first.
std::size_t Depth(const std::string& path) {
  return static_cast<std::size_t>(std::count(path.begin(), path.end(), PathUtil::Separator));
}

// Whether a changed file's row stays as stored: the journal saw no write to
// its data and the walk's rule would leave the row as it is.
bool KeepsStoredRow(const IndexedEntry& stored, UsnReason reasons, const FileItem& item,
                    const std::optional<SkipReason>& skip) {
  // A data write always forces a new read; otherwise the stored size, time and skip reason go
  // through the walk's own Decide, so both paths keep rows by the same rule.
  if (Windows::HasAny(reasons, UsnReason::DataChange)) return false;
  Storage::IndexedFileState state{stored.Size, stored.MtimeTicks, stored.Skip, true};
  Indexing::FileDecision decision =
      skip ? Indexing::Decide(Indexing::SkippedItem{item.Path, *skip, item.Size, item.MtimeTicks},
                              &state, true)
           : Indexing::Decide(item, &state, true);
  return decision == Indexing::FileDecision::Unchanged ||
         decision == Indexing::FileDecision::StillSkipped;
}

}  // namespace

JournalChangeApplier::JournalChangeApplier(Storage::IndexWriter& writer,
                                           const Indexing::IndexingOptions& options,
                                           const std::vector<RootRecord>& roots,
                                           ResolvePath resolve)
    : writer_(writer),
      options_(options),
      resolve_(std::move(resolve)),
      checker_(options),
      roots_(roots) {
  // The deepest covering root is the first match.
  std::stable_sort(roots_.begin(), roots_.end(), [](const RootRecord& a, const RootRecord& b) {
    // stable_sort keeps the given order among keys of equal length.
    return a.PathKey.size() > b.PathKey.size();
  });
}

Windows::JournalReadStatus JournalChangeApplier::Apply(const ReadJournal& read, uint64_t journal_id,
                                                       int64_t start_usn, int64_t end_usn,
                                                       ChangeCounts& counts,
                                                       std::stop_token token) {
  std::vector<int64_t> root_ids;
  for (const RootRecord& root : roots_) root_ids.push_back(root.Id);
  // Every stored folder also goes into known_folders_, so CollectChange can tell which new items
  // sit inside the index.
  std::tie(files_, folders_) = writer_.LoadEntriesByFrn(root_ids);
  for (const auto& [id, folder] : folders_) known_folders_.insert(id);

  Windows::JournalReadStatus status = read(
      journal_id, start_usn, end_usn,
      [this](const Windows::UsnRecord& record) { CollectChange(record); }, token);
  // The journal no longer covers the range: nothing has been written, and the caller handles the
  // status.
  if (status == Windows::JournalReadStatus::NotCovered) return status;

  // Folders move before files, so CurrentPath sees their new places; walked ids are passed on, so
  // the later passes skip them; the final Commit covers what Tick left uncommitted.
  ApplyKnownDirectories(counts, token);
  std::unordered_set<FileId> walked = WalkNewDirectories(counts, token);
  ApplyFiles(walked, counts, token);
  RetryUnreadable(walked, counts, token);
  writer_.Commit();
  return Windows::JournalReadStatus::Done;
}

void JournalChangeApplier::CollectChange(const Windows::UsnRecord& record) {
  const FileId& id = record.FileId;
  // Only ids with no stored row go through the new-item checks; stored ones are always collected.
  if (!files_.contains(id) && !folders_.contains(id)) {
    // A new item counts only inside a folder the index knows.
    if (!known_folders_.contains(record.ParentFileId)) return;
    if (excluded_folders_.contains(id)) return;
    // A new folder is judged once, on its first record. Rejected ids go to excluded_folders_, so
    // their later records are dropped, as are items inside them, whose parent is never known.
    if (record.IsDirectory && !known_folders_.contains(id)) {
      if (!IsEligibleNewDirectory(id)) {
        excluded_folders_.insert(id);
        return;
      }
      // Marking it known lets records of items created inside it pass the parent check above.
      known_folders_.insert(id);
      new_folders_.push_back(id);
    }
  }
  // Reasons from every record for the id are ORed together; IsDirectory and the place in
  // change_order_ come from the first record.
  auto [change, first] = changes_.try_emplace(id, Change{UsnReason{}, record.IsDirectory});
  if (first) change_order_.push_back(id);
  change->second.Reasons = change->second.Reasons | record.Reason;
}

void JournalChangeApplier::ApplyKnownDirectories(ChangeCounts& counts, std::stop_token token) {
  struct Move {
    const IndexedEntry* Stored;
    FileId Id;
    std::string Current;
    const RootRecord* Root;
  };
  std::vector<Move> moves;
  std::vector<std::pair<const IndexedEntry*, FileId>> removals;
  for (const FileId& id : change_order_) {
    auto folder = folders_.find(id);
    if (folder == folders_.end()) continue;
    const IndexedEntry& stored = folder->second;
    const std::optional<std::string>& current = PathOf(id);
    // Root folders are never moved or removed here, only warned about.
    bool is_root = std::any_of(roots_.begin(), roots_.end(), [&](const RootRecord& root) {
      return root.PathKey == stored.PathKey;
    });
    if (is_root) {
      if (!current || PathKey::Of(*current) != stored.PathKey) {
        warnings_.push_back(
            "root folder " + stored.Path +
            " was moved or deleted; its files stay indexed until it's back or removed");
      }
      continue;
    }
    const RootRecord* root = current ? FindRoot(*current) : nullptr;
    // A non-null chain means the folder's new place, and each folder above it up to its root, is
    // included.
    if (root && checker_.RulesFor(root->Path, *current)) {
      moves.push_back({&stored, id, *current, root});
    } else {
      removals.emplace_back(&stored, id);
    }
  }

  // Parents before children: a child then moves from where its parent's move put it.
  std::stable_sort(moves.begin(), moves.end(), [](const Move& a, const Move& b) {
    return Depth(a.Current) < Depth(b.Current);
  });
  for (const Move& move : moves) {
    ThrowIfCancelled(token);
    std::optional<std::string> stored = writer_.CurrentPath(true, move.Stored->Id, move.Id);
    if (!stored) continue;
    // Carried along already by its parent's move.
    if (*stored == move.Current && move.Stored->RootId == move.Root->Id) continue;
    writer_.MoveTree(*stored, move.Current, move.Root->Id);
    ++counts.Moved;
    Tick();
  }
  for (const auto& [entry, id] : removals) {
    ThrowIfCancelled(token);
    std::optional<std::string> stored = writer_.CurrentPath(true, entry->Id, id);
    if (!stored) continue;
    // Removal goes by the path the index holds now, after the moves above.
    counts.Removed += writer_.RemoveTree(PathKey::Of(*stored));
    Tick();
  }
}

std::unordered_set<Windows::FileId> JournalChangeApplier::WalkNewDirectories(
    ChangeCounts& counts, std::stop_token token) {
  std::unordered_set<FileId> walked;
  Indexing::Walker walker(options_);
  for (const std::string& path : TopMostNewDirectories()) {
    const RootRecord* root = FindRoot(path);
    if (!root) continue;
    Ignore::IgnoreStack::Ptr parent_rules = checker_.RulesFor(root->Path, PathUtil::Parent(path));
    if (!parent_rules) continue;
    // The walker's inaccessible count runs across all walks, so the difference is this folder's
    // share.
    const int32_t inaccessible = walker.InaccessibleDirectories();
    // The walk starts from the parent's chain, as the full walk of the root would have reached
    // this folder.
    for (const Indexing::WalkItem& item : walker.Walk(path, token, parent_rules)) {
      if (std::optional<FileId> id = RecordWalkItem(*root, item, counts)) walked.insert(*id);
    }
    if (walker.InaccessibleDirectories() > inaccessible) {
      warnings_.push_back(path + ": " +
                          std::to_string(walker.InaccessibleDirectories() - inaccessible) +
                          Indexing::RootIndexResult::kInaccessibleText);
    }
  }
  return walked;
}

std::vector<std::string> JournalChangeApplier::TopMostNewDirectories() {
  std::vector<std::pair<std::string, std::string>> folders;  // path and key
  for (const FileId& id : new_folders_) {
    const std::optional<std::string>& path = PathOf(id);
    if (!path) continue;
    std::string key = PathKey::Of(*path);
    // Two ids can resolve to the same path key; each key is kept once, with the first path seen.
    bool seen =
        std::any_of(folders.begin(), folders.end(), [&](const auto& f) { return f.second == key; });
    if (!seen) folders.emplace_back(*path, std::move(key));
  }

  std::vector<std::string> top_most;
  for (const auto& [path, key] : folders) {
    // A folder under another new folder is dropped because walking the outer one reaches it: for a
    // new folder A and a new folder B inside it, only A is walked.
    bool nested = std::any_of(folders.begin(), folders.end(), [&](const auto& other) {
      return other.second != key && PathKey::IsSameOrUnder(key, other.second);
    });
    if (!nested) top_most.push_back(path);
  }
  return top_most;
}

std::optional<Windows::FileId> JournalChangeApplier::RecordWalkItem(const RootRecord& root,
                                                                    const Indexing::WalkItem& item,
                                                                    ChangeCounts& counts) {
  if (const auto* folder = std::get_if<Indexing::DirectoryItem>(&item)) {
    writer_.UpsertDirectory(root.Id, folder->Path, folder->Frn, Windows::UtcTicksNow());
    Tick();
    return folder->Frn;
  }
  if (const auto* file = std::get_if<FileItem>(&item)) {
    Indexing::FileReadResult read = Indexing::FileReader::Read(*file, options_);
    const auto* document = std::get_if<IndexDocument>(&read);
    const auto* skipped = std::get_if<Indexing::SkippedFile>(&read);
    // The id comes from the read result when it carries one, else from opening the path; with
    // neither, the file is not recorded and not added to walked.
    std::optional<FileId> id = document       ? document->Frn
                               : skipped->Frn ? skipped->Frn
                                              : TryFileId(file->Path);
    if (id) {
      RecordWalkedFile(root, *file, *id, document, skipped ? skipped->Reason : SkipReason{},
                       counts);
    }
    return id;
  }
  // The walker skipped this item itself; its name is still recorded with the walker's reason.
  const auto& skipped = std::get<Indexing::SkippedItem>(item);
  std::optional<FileId> id = TryFileId(skipped.Path);
  if (id) {
    RecordWalkedFile(root, FileItem{skipped.Path, skipped.Size, skipped.MtimeTicks}, *id, nullptr,
                     skipped.Reason, counts);
  }
  return id;
}

void JournalChangeApplier::RecordWalkedFile(const RootRecord& root, const FileItem& item,
                                            const FileId& id, const IndexDocument* document,
                                            SkipReason reason, ChangeCounts& counts) {
  auto stored = files_.find(id);
  // A stored row that still resolves for this id means the file came from elsewhere in the index,
  // so it is moved to the walked path before the upsert.
  bool moved = stored != files_.end() && writer_.CurrentPath(false, stored->second.Id, id);
  if (moved) writer_.MoveFile(stored->second.Id, item.Path, root.Id);
  int64_t now = Windows::UtcTicksNow();
  if (document) {
    writer_.UpsertFile(root.Id, item.Path, id, item.Size, item.MtimeTicks, document->Text, now);
  } else {
    writer_.UpsertNameOnly(root.Id, item.Path, id, item.Size, item.MtimeTicks, reason, now);
  }
  // A known file counts as Moved only when size and time match its stored row; a stored 10-byte
  // file now 12 bytes counts as Changed.
  if (!moved) {
    ++counts.Added;
  } else if (stored->second.Size == item.Size && stored->second.MtimeTicks == item.MtimeTicks) {
    ++counts.Moved;
  } else {
    ++counts.Changed;
  }
  Tick();
}

void JournalChangeApplier::ApplyFiles(const std::unordered_set<FileId>& walked,
                                      ChangeCounts& counts, std::stop_token token) {
  for (const FileId& id : change_order_) {
    const Change& change = changes_.at(id);
    // Folders were handled by the folder passes, and walked ids were written by the walk.
    if (change.IsDirectory || walked.contains(id)) continue;
    ThrowIfCancelled(token);
    ApplyFile(id, change.Reasons, counts);
  }
}

void JournalChangeApplier::ApplyFile(const FileId& id, UsnReason reasons, ChangeCounts& counts) {
  auto found = files_.find(id);
  const IndexedEntry* stored = found == files_.end() ? nullptr : &found->second;
  const std::optional<std::string>& current = PathOf(id);
  const RootRecord* root = current ? FindRoot(*current) : nullptr;
  // Checked before eligibility, so an ignore file is noted even when it was deleted or is
  // excluded.
  NoteIgnoreFileChange(current, stored, root);

  Eligibility eligibility = ClassifyChange(current, root);
  std::optional<std::string> stored_path =
      stored ? writer_.CurrentPath(false, stored->Id, id) : std::nullopt;
  // An ineligible file loses its row only while one is still stored under its id.
  if (eligibility.Reason) {
    if (stored_path) {
      writer_.RemoveFile(stored->Id);
      ++counts.Removed;
      Tick();
    }
    return;
  }

  // With no Reason, the checker always returns the examined Entry and a root was found, so both
  // can be dereferenced.
  FileItem item{*current, eligibility.Entry->Size, eligibility.Entry->MtimeTicks};
  bool moved = false;
  // Moving first means a row kept as it is still ends up at the new path.
  if (stored_path && *stored_path != *current) {
    writer_.MoveFile(stored->Id, *current, root->Id);
    Tick();
    moved = true;
  }
  if (stored_path && KeepsStoredRow(*stored, reasons, item, eligibility.Skip)) {
    // A kept row is counted only if it moved; one unchanged in place counts nothing.
    if (moved) ++counts.Moved;
    return;
  }
  if (eligibility.Skip) {
    writer_.UpsertNameOnly(root->Id, item.Path, id, item.Size, item.MtimeTicks, *eligibility.Skip,
                           Windows::UtcTicksNow());
  } else {
    ReadAndStore(root->Id, item, id, true);
  }
  // Changed when the id had a stored row at load, Added otherwise.
  ++(stored ? counts.Changed : counts.Added);
  Tick();
}

void JournalChangeApplier::NoteIgnoreFileChange(const std::optional<std::string>& current,
                                                const IndexedEntry* stored,
                                                const RootRecord* root) {
  // Uses the current name, or the stored one when the file no longer resolves, so deleting an
  // ignore file is noticed too.
  if (!IsIgnoreFile(current ? current : stored ? std::optional(stored->Path) : std::nullopt)) {
    return;
  }
  if (root) roots_to_rescan_.insert(root->Id);
  // Both roots are marked, since a file moved between roots changes the rules of each.
  if (stored) roots_to_rescan_.insert(stored->RootId);
}

Eligibility JournalChangeApplier::ClassifyChange(const std::optional<std::string>& current,
                                                 const RootRecord* root) {
  if (!current) return {"deleted", std::nullopt, std::nullopt};
  if (!root) return {"outside the roots", std::nullopt, std::nullopt};
  // A file that vanishes from here on is "gone": treated as deleted.
  return checker_.Classify(root->Path, *current);
}

void JournalChangeApplier::RetryUnreadable(const std::unordered_set<FileId>& walked,
                                           ChangeCounts& counts, std::stop_token token) {
  std::vector<std::pair<FileId, const IndexedEntry*>> retries;
  for (const auto& [id, entry] : files_) {
    // Only unreadable rows this update did not touch; the others were just handled.
    if (entry.Skip == SkipReason::Unreadable && !changes_.contains(id) && !walked.contains(id)) {
      retries.emplace_back(id, &entry);
    }
  }
  // files_ iterates in no fixed order; sorting by row Id makes the retries run in a repeatable
  // order.
  std::sort(retries.begin(), retries.end(),
            [](const auto& a, const auto& b) { return a.second->Id < b.second->Id; });
  for (const auto& [id, entry] : retries) {
    ThrowIfCancelled(token);
    std::optional<std::string> path = writer_.CurrentPath(false, entry->Id, id);
    if (!path) continue;
    std::optional<Windows::DirectoryEntry> now = Windows::DirectoryListing::Examine(*path);
    if (!now || now->IsDirectory) continue;
    // Still locked or denied: nothing written, tried again at the next update.
    if (!ReadAndStore(entry->RootId, FileItem{*path, now->Size, now->MtimeTicks}, id, false))
      continue;
    ++counts.Changed;
    Tick();
  }
}

bool JournalChangeApplier::ReadAndStore(int64_t root_id, const FileItem& item, const FileId& id,
                                        bool store_unreadable) {
  Indexing::FileReadResult read = Indexing::FileReader::Read(item, options_);
  if (const auto* document = std::get_if<IndexDocument>(&read)) {
    writer_.UpsertFile(root_id, item.Path, document->Frn, item.Size, item.MtimeTicks,
                       document->Text, Windows::UtcTicksNow());
    return true;
  }
  const auto& skipped = std::get<Indexing::SkippedFile>(read);
  // On a retry, a file that is still unreadable leaves its row as it is and reports false.
  if (skipped.Reason == SkipReason::Unreadable && !store_unreadable) return false;
  // The read may not report an id; the journal's id is used then.
  writer_.UpsertNameOnly(root_id, item.Path, skipped.Frn.value_or(id), item.Size, item.MtimeTicks,
                         skipped.Reason, Windows::UtcTicksNow());
  return true;
}

const std::optional<std::string>& JournalChangeApplier::PathOf(const FileId& id) {
  auto cached = paths_.find(id);
  // Each id is resolved once, a failed resolution included; the returned reference stays valid
  // because later inserts into the map leave existing elements in place.
  if (cached == paths_.end()) cached = paths_.emplace(id, resolve_(id)).first;
  return cached->second;
}

const RootRecord* JournalChangeApplier::FindRoot(const std::string& path) const {
  std::string key = PathKey::Of(path);
  for (const RootRecord& root : roots_) {
    // roots_ is sorted longest key first, so this is the deepest root covering the path.
    if (PathKey::IsSameOrUnder(key, root.PathKey)) return &root;
  }
  return nullptr;
}

bool JournalChangeApplier::IsEligibleNewDirectory(const FileId& id) {
  const std::optional<std::string>& path = PathOf(id);
  if (!path) return false;
  const RootRecord* root = FindRoot(*path);
  return root && checker_.RulesFor(root->Path, *path);
}

bool JournalChangeApplier::IsIgnoreFile(const std::optional<std::string>& path) {
  if (!path) return false;
  std::size_t separator = path->rfind(PathUtil::Separator);
  std::string_view name =
      std::string_view(*path).substr(separator == std::string::npos ? 0 : separator + 1);
  // Only the last path component counts, compared ignoring case.
  return Text::EqualsIgnoreCase(name, ".gitignore") || Text::EqualsIgnoreCase(name, ".ignore");
}

std::optional<Windows::FileId> JournalChangeApplier::TryFileId(const std::string& path) {
  try {
    return Windows::FileIdentity::OfPath(path);
  } catch (const Windows::SystemError&) {
    // A path that cannot be opened gives no id.
    return std::nullopt;
  }
}

void JournalChangeApplier::Tick() {
  // Counts writes and commits at each 500th, bounding the work left uncommitted.
  if (++uncommitted_ < kChangesPerCommit) return;
  writer_.Commit();
  uncommitted_ = 0;
}

}  // namespace Kest::Core::Update
