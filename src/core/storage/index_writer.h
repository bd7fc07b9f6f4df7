#pragma once
// The one read-write handle on the index database.
//
// Opening takes the lock file "<database path>.lock" beside the database,
// so at most one writer exists across all processes; a second one fails at
// once with IndexBusyException. The writer is used by one thread at a time.
//
// The transaction rule every writing operation follows:
// - operations on files, folders and content (and removing a root) first
//   call EnsureTransaction and leave the transaction open until Commit;
// - every other operation (volumes, root registration and state, journal
//   positions, reads) runs inside the open transaction when there is one
//   and otherwise takes effect at once (autocommit);
// - optimise and compact Commit first and run outside any transaction.
// Disposal rolls back whatever was not committed.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/storage/sqlite_connection.h"
#include "core/storage/sqlite_statement.h"
#include "windows/lock_file.h"

namespace Kest::Core::Storage {

class IndexWriter {
 public:
  // Makes the path full and creates its folder, takes the lock, opens the
  // connection, sets the pragmas and applies the schema. IndexBusyException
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

  bool InTransaction() const { return connection_.InTransaction(); }

  // The building blocks of the writing operations.
  //
  // Begins a transaction ("BEGIN IMMEDIATE;") when none is open.
  void EnsureTransaction();
  // The cached statement for exactly this text, prepared once per writer,
  // reset and with no parameter values bound. For the statements that run
  // once per file or folder; valid until disposal.
  SqliteStatement& Cached(std::string_view sql);
  // A new statement for one run, finalised when the caller drops it.
  SqliteStatement Command(std::string_view sql);
  // Runs a text of statements on the connection as it stands.
  static void Exec(SqliteConnection& connection, std::string_view sql);

  // The writing operations on volumes and roots, and on folders, files and
  // content, are members defined in their own files (index_writer_roots.cpp,
  // index_writer_files.cpp), built on the blocks above.

 private:
  IndexWriter(Windows::LockFile lock, SqliteConnection connection)
      : lock_(std::move(lock)), connection_(std::move(connection)) {}

  Windows::LockFile lock_;
  SqliteConnection connection_;
  std::map<std::string, SqliteStatement, std::less<>> statements_;
};

}  // namespace Kest::Core::Storage
