#pragma once
// One SQLite connection, closed when the object goes. Connections are never
// pooled or shared: each open makes its own.

#include <string>

struct sqlite3;

namespace Kest::Core::Storage {

class SqliteConnection {
 public:
  // ReadOnlyImmutable reads the file as a snapshot that nobody changes:
  // no lock, no -wal or -shm file looked for or made. It is for a WAL
  // database in a place the reader cannot write, with no commit in a -wal
  // file beside it; SQLite does not notice a writer that rewrites the file
  // meanwhile (core/storage/file_change_watch.h does).
  enum class Mode { ReadWriteCreate, ReadOnly, ReadOnlyImmutable };

  // Opens the file with the default VFS and extended result codes on.
  // SqliteError when SQLite cannot open it.
  static SqliteConnection Open(const std::string& path, Mode mode);

  SqliteConnection(SqliteConnection&& other) noexcept;
  SqliteConnection& operator=(SqliteConnection&& other) noexcept;
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;
  ~SqliteConnection();

  sqlite3* Handle() const { return db_; }
  bool IsOpen() const { return db_ != nullptr; }
  // Whether a transaction is open (SQLite is not in autocommit mode).
  bool InTransaction() const;
  // Closes now; statements still open keep the connection alive until they are finalised.
  void Close() noexcept;

 private:
  explicit SqliteConnection(sqlite3* db) : db_(db) {}

  sqlite3* db_ = nullptr;
};

}  // namespace Kest::Core::Storage
