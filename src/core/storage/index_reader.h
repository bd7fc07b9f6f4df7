#pragma once
// The read-only handle on the index database, for the commands that only
// read (search, find, roots, status).
//
// A reader never takes the writer's lock and never changes the file; in WAL
// mode it reads the last committed state while a writer works. No pragma is
// set on its connection and there is no busy time-out; the statement retry
// of SqliteStatement still applies. Each statement runs in its own read
// transaction (autocommit) and is finalised after use, also when reading
// fails.
//
// A file of schema version 1 (written by an older program, not yet
// upgraded by a writer) is read in its own layout: every file in it has
// content, every root reads as names pending, and name enumeration is
// refused. The version is fixed at opening; a writer upgrading the file
// meanwhile does not change it, and the older queries still run.
//
// A reader that cannot make the -shm file beside the index (another user's
// index in a folder it may not write, a read-only mount, a full disk) reads
// the file as it stands when no commit waits in a -wal file. It takes no
// lock then, and a writer's checkpoint or compaction may rewrite pages
// while it reads: SQLite may fail as on a damaged file, or read a mix of
// two states without noticing. Its ChangeWatch tells the two apart from a
// sound read; the commands act on it (cli/read_attempt.h).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/storage/file_change_watch.h"
#include "core/storage/root_record.h"
#include "core/storage/row_sequence.h"
#include "core/storage/sqlite_connection.h"
#include "core/storage/sqlite_statement.h"
#include "core/storage/statement_cursor.h"
#include "core/storage/statement_factory.h"
#include "core/storage/volume_record.h"

namespace Kest::Core::Storage {

// A stored file or folder, as name search lists it.
struct NameEntry {
  std::string Path;
  bool IsFolder = false;

  bool operator==(const NameEntry&) const = default;
};

class IndexReader {
 public:
  // None when no file exists at the path (a folder there, or a path that
  // cannot be examined, counts as none); nothing is created. A schema
  // version above 2 is an InvalidOperationError; SQLite errors (a file that
  // is not a database, say) come as they are, but for IndexChangedError in
  // place of any failure of a reader whose file changed while it opened.
  // On failure the connection is closed.
  static std::optional<IndexReader> TryOpen(const std::string& path);

  IndexReader(IndexReader&&) noexcept = default;
  IndexReader& operator=(IndexReader&&) noexcept = default;
  IndexReader(const IndexReader&) = delete;
  IndexReader& operator=(const IndexReader&) = delete;
  ~IndexReader() { Dispose(); }

  // The stored version, or 2 when the file has no table meta; at most 2.
  int32_t SchemaVersion() const { return schema_version_; }
  // False for a file without the index's tables: the first writer has not
  // committed them yet, or it was killed before it did. Such a file is an
  // index without roots, and every command that reads answers as it would
  // without a file.
  bool HasTables() const { return has_tables_; }
  // The SQL condition on files that selects the files whose content is
  // indexed: "skip is null", or "1" below version 2, where every file has content.
  std::string_view ContentOnly() const;

  // Ascending by key; below version 2 every root reads as names pending.
  // Empty for a file without tables.
  std::vector<RootRecord> ListRoots() const;
  // Ascending by id.
  std::vector<VolumeRecord> ListVolumes() const;

  // Root id -> number of content-indexed files; roots without any are absent.
  std::map<int64_t, int64_t> FileCountsByRoot() const;
  int64_t CountFiles() const;
  // 0 below version 2, where no file is stored by name only.
  int64_t CountNameOnlyFiles() const;

  // The paths of content-indexed files, ascending by file id. With a match
  // text (an FTS5 query) only the files it selects; an FTS5 syntax error in
  // it is raised when the first path is asked for.
  RowSequence<std::string> CandidatePaths(const std::optional<std::string>& match) const;
  // The stored files (content and name-only) and/or folders at or beneath
  // the root keys (every one when there are none), ascending by key, files
  // and folders mixed; the folders of roots themselves are left out. With
  // neither files nor folders the sequence is empty and runs nothing.
  // Below version 2, InvalidOperationError when the enumeration starts.
  RowSequence<NameEntry> EnumerateNames(std::vector<std::string> root_keys, bool files,
                                        bool folders) const;

  // A one-use statement on the connection, outside any transaction.
  SqliteStatement Command(std::string_view sql) const;
  // InvalidOperationError once disposed.
  const SqliteConnection& Connection() const;

  // Null for a reader that reads through the write-ahead log, whose reads
  // are each of one committed state. For one that reads the file as it
  // stands: whether the file changed since the state it opened; it is
  // stopped when the reader is disposed.
  const std::shared_ptr<FileChangeWatch>& ChangeWatch() const { return watch_; }

  // Closes the connection. The statement of an enumeration still open is
  // finalised with it, and that enumeration raises InvalidOperationError if
  // asked for more. Later calls do nothing.
  void Dispose() noexcept;

 private:
  IndexReader(std::shared_ptr<CursorConnection> connection, int32_t schema_version, bool has_tables,
              std::shared_ptr<FileChangeWatch> watch)
      : connection_(std::move(connection)),
        schema_version_(schema_version),
        has_tables_(has_tables),
        watch_(std::move(watch)) {}

  // The rest of TryOpen, once the connection has read the stored version.
  static IndexReader Opened(SqliteConnection connection, std::optional<int32_t> stored,
                            std::shared_ptr<FileChangeWatch> watch);

  int64_t Count(std::string_view sql) const;
  // Command as the factory that the listings shared with the writer take.
  StatementFactory Factory() const;

  // Shared with the sequences handed out, which hold it weakly.
  std::shared_ptr<CursorConnection> connection_;
  int32_t schema_version_;
  bool has_tables_;
  std::shared_ptr<FileChangeWatch> watch_;
};

}  // namespace Kest::Core::Storage
