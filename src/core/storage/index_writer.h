#pragma once
// The one read-write handle on the index database.
//
// Opening takes the lock file "<database path>.lock" beside the database,
// which also locks the database itself where a held lock file can be
// deleted, so at most one writer exists across all processes; a second one
// fails at once with IndexBusyException. The writer is used by one thread at a time.
//
// The transaction rule every writing operation follows:
// - operations on files, folders and content (and removing a root) first
//   call EnsureTransaction and leave the transaction open until Commit;
// - every other operation (volumes, root registration and state, journal
//   positions, reads) runs inside the open transaction when there is one
//   and otherwise takes effect at once (autocommit);
// - optimise and compact Commit first and run outside any transaction.
// Disposal rolls back whatever was not committed.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/storage/indexed_entry.h"
#include "core/storage/indexed_file_state.h"
#include "core/storage/root_record.h"
#include "core/storage/skip_reason.h"
#include "core/storage/sqlite_connection.h"
#include "core/storage/sqlite_statement.h"
#include "core/storage/statement_factory.h"
#include "core/storage/volume_record.h"
#include "windows/file_id.h"
#include "windows/journal_position.h"
#include "windows/lock_file.h"
#include "windows/volume_info.h"

namespace Kest::Core::Storage {

class IndexWriter {
 public:
  // Makes the path full and creates its folder, takes the lock, opens the
  // connection, sets the pragmas, applies the schema and restores FTS5's
  // merge settings that a fill cut short left behind. IndexBusyException
  // when another process holds the lock; InvalidOperationError for an
  // unsupported schema version; SqliteError and SystemError as they come.
  // On any failure after the lock is taken the lock is released.
  static IndexWriter Open(const std::string& path);

  IndexWriter(IndexWriter&& other) noexcept = default;
  IndexWriter& operator=(IndexWriter&&) = delete;
  IndexWriter(const IndexWriter&) = delete;
  IndexWriter& operator=(const IndexWriter&) = delete;
  ~IndexWriter() { Dispose(); }

  // Commits the open transaction; nothing when none is open. A failed
  // commit leaves the transaction open, for disposal to roll back.
  void Commit();
  // Rolls back what is not committed, finalises the statements, closes the
  // connection and releases the lock file. Later calls do nothing.
  void Dispose() noexcept;
  // From now on a statement that runs once the token is cancelled stops
  // part way with OperationCanceledError, and SQLite rolls back the open
  // transaction. Commits of large batches and FTS5's merges run for
  // seconds without a look at the token; this keeps Ctrl+C prompt there.
  void StopWhen(std::stop_token token);

  bool InTransaction() const { return connection_.InTransaction(); }

  // The building blocks of the writing operations.
  //
  // Begins a transaction ("BEGIN IMMEDIATE;") when none is open.
  void EnsureTransaction();
  // The cached statement for exactly this text, prepared once per writer,
  // reset and with no parameter values bound. For the statements that run
  // once per file or folder; valid until disposal. Like Command, it first
  // writes the content held back (see pending_content_), so the statement
  // sees every write made so far.
  SqliteStatement& Cached(std::string_view sql);
  // A new statement for one run, finalised when the caller drops it.
  SqliteStatement Command(std::string_view sql);
  // Runs a text of statements on the connection as it stands.
  static void Exec(SqliteConnection& connection, std::string_view sql);

  // Volumes and roots (index_writer_roots.cpp). [begins] ensures a
  // transaction and leaves it open; [joins] runs in the open one, or at once.
  //
  // The id of the volume's row, made when missing [joins].
  int64_t EnsureVolume(const Windows::VolumeInfo& volume);
  // Registers the folder as a root in state 'indexing', or sets an existing
  // root with the same key back to 'indexing' and keeps all else of it
  // (its first path too); gives its id [joins].
  int64_t BeginRoot(const std::string& path, int64_t volume_id);
  // The children's files and folders now belong to the parent and the
  // child roots go; content rows stay, keyed by file ids [joins].
  void MergeRoots(int64_t parent_root_id, std::span<const int64_t> child_root_ids);
  // Deletes the root with its content rows, files and folders, and its
  // volume when no other root uses it; gives the number of content rows
  // deleted [begins].
  int32_t RemoveRoot(int64_t root_id);
  void ClearNamesPending(int64_t root_id);  // [joins]
  void MarkRootReady(int64_t root_id);      // state 'ready', updated now [joins]
  // Records the position taken before a root's walk without ever moving an
  // earlier position of the same journal forward [joins].
  void RecordJournalPosition(int64_t volume_id,
                             const std::optional<Windows::JournalPosition>& position);
  // Stores the position as given; an absent value as NULL [joins].
  void StoreJournalPosition(int64_t volume_id, std::optional<uint64_t> journal_id,
                            std::optional<int64_t> last_usn);
  std::vector<RootRecord> ListRoots();      // by key, with uncommitted changes [joins]
  std::vector<VolumeRecord> ListVolumes();  // by id [joins]
  int64_t CountFiles();                     // files whose content is indexed [joins]
  // Commit first, then merge the content index into one segment outside
  // any transaction.
  void Optimize();
  // Optimize, then vacuum and truncate the write-ahead log.
  void Compact();

  // Bulk fills (index_writer_fill.cpp). Over a fill of many files, FTS5's
  // automatic merging of segments costs more than the indexing itself; one
  // merge at the end does that work once.
  //
  // Stores FTS5's settings for a fill ('automerge' off, a high
  // 'crisismerge') in the open transaction [begins]; nothing while a fill
  // is on. A fill cut short leaves them stored until the next writer opens.
  void BeginBulkFill();
  // Commits, stores FTS5's default settings back and merges the segments
  // the fill left until no level holds more than automerge leaves behind,
  // outside any transaction. Nothing when no fill is on.
  void EndBulkFill();
  bool InBulkFill() const { return bulk_fill_; }

  // Folders, files and content (index_writer_files.cpp). Paths are stored
  // as passed (full paths); keys are made here with PathKey::Of unless an
  // operation takes a key. `stamp` is the run stamp stored in indexed_at.
  //
  // The invariant every operation keeps: a files row has a content row with
  // its id as rowid exactly when its skip is NULL. Whenever a files row is
  // deleted its content row goes first, in the same operation.
  using FileStates = std::map<std::string, IndexedFileState, std::less<>>;
  using EntriesByFileId = std::unordered_map<Windows::FileId, IndexedEntry>;

  // All [begins]; the counts are rows changed (callers may ignore them).
  int32_t UpsertDirectory(int64_t root_id, const std::string& path, const Windows::FileId& file_id,
                          int64_t stamp);
  // Stores the file with its text; gives the content rows inserted (the
  // content row is written with the transaction's other held-back content).
  int32_t UpsertFile(int64_t root_id, const std::string& path, const Windows::FileId& file_id,
                     int64_t size, int64_t mtime_ticks, std::string_view text, int64_t stamp);
  // Stores the file by name only; without a file id a stored one is cleared.
  int32_t UpsertNameOnly(int64_t root_id, const std::string& path,
                         const std::optional<Windows::FileId>& file_id, int64_t size,
                         int64_t mtime_ticks, SkipReason reason, int64_t stamp);
  // Marks a stored, unchanged file as seen by this run.
  int32_t TouchFile(std::string_view path_key, int64_t root_id, int64_t stamp);
  // Deletes the root's rows that carry another stamp; gives files deleted.
  int32_t SweepRoot(int64_t root_id, int64_t stamp);
  int32_t RemoveFile(int64_t file_row_id);
  // Deletes the key and everything beneath it, in any root; gives files deleted.
  int32_t RemoveTree(std::string_view path_key);
  // Moves a folder's rows (itself and all beneath) to the new path, first
  // removing whatever is stored there unless only letter case differs.
  void MoveTree(const std::string& old_path, const std::string& new_path, int64_t root_id);
  // Moves one file, removing another file stored at the new key.
  int32_t MoveFile(int64_t file_row_id, const std::string& new_path, int64_t root_id);

  // All [joins].
  FileStates LoadFileStates(int64_t root_id);
  // The stored files and folders of the roots by file id: first the files
  // (those with an id), then the folders.
  std::pair<EntriesByFileId, EntriesByFileId> LoadEntriesByFrn(std::span<const int64_t> root_ids);
  // The stored path when the row exists and still carries the file id.
  std::optional<std::string> CurrentPath(bool is_folder, int64_t row_id,
                                         const Windows::FileId& file_id);

 private:
  IndexWriter(Windows::LockFile lock, SqliteConnection connection)
      : lock_(std::move(lock)), connection_(std::move(connection)) {}

  // Whether a fill's merge settings are stored (a fill that did not end).
  bool HasFillSettings();
  // Stores both merge settings of the content table [begins].
  void StoreMergeSettings(int automerge, int crisis_merge);
  // Puts FTS5's default merge settings back when a fill left others.
  void RestoreMergeSettings();
  // Cached without writing the held-back content first: only for
  // statements that neither read nor write the content table.
  SqliteStatement& Prepared(std::string_view sql);
  bool HasContent(std::string_view path_key);
  std::optional<int64_t> FindId(std::string_view path_key);
  // Hold back a content row's deletion or insertion (a text) until the
  // held-back content is written.
  void HoldContent(int64_t file_row_id, std::optional<std::string> text);
  // Writes the held-back content in row id order. Should that fail, the
  // transaction is rolled back: its files rows would lack their content.
  void WritePendingContent();
  // Binds $k to the key and $lo, $hi to the range beneath it.
  static void AddTreeParameters(SqliteStatement& statement, std::string_view path_key);
  // The rows changed by the last finished insert, update or delete.
  int32_t Changes() const;
  // Runs a statement to its end and gives the rows it changed.
  int32_t RunCounting(SqliteStatement& statement);
  // The statement's first column of its first row as an integer, none when
  // no row or not an integer; the statement is reset afterwards.
  static std::optional<int64_t> FirstInteger(SqliteStatement& statement);
  // One-use statements on this connection, for the shared listings.
  StatementFactory Factory();

  // Declared before the connection, so that it is released after the
  // connection closes (the lock's contract).
  Windows::LockFile lock_;
  SqliteConnection connection_;
  // Where SQLite's progress handler looks; on the heap, so it stays put
  // when the writer moves.
  std::unique_ptr<std::stop_token> stop_;
  std::map<std::string, SqliteStatement, std::less<>> statements_;

  // FTS5 writes the terms it holds in memory to a new segment on disk
  // whenever a statement opens a savepoint, as every write to files and
  // dirs does (their foreign keys and upserts run in a statement journal).
  // One content insert between each file's upsert and the next would make
  // a tiny segment per file, and merging those costs more than the
  // indexing itself. So the content writes of UpsertFile and UpsertNameOnly
  // wait here and reach the table together: before any other statement
  // runs (Cached, Command), at Commit, and once the waiting texts pass
  // kPendingContentBytes. They belong to the open transaction only.
  struct PendingContent {
    int64_t RowId = 0;
    std::optional<std::string> Text;  // none: delete the row
  };
  static constexpr size_t kPendingContentBytes = 64 << 20;
  std::vector<PendingContent> pending_content_;
  size_t pending_content_bytes_ = 0;
  bool bulk_fill_ = false;
};

}  // namespace Kest::Core::Storage
