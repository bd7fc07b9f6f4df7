#include "core/storage/sqlite_connection.h"

#include <sqlite3.h>

#include <utility>

#include "core/storage/sqlite_error.h"

namespace Kest::Core::Storage {

SqliteConnection SqliteConnection::Open(const std::string& path, Mode mode) {
  int flags = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY
                                     : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    SqliteError error = SqliteError::Of(db, db != nullptr ? sqlite3_extended_errcode(db) : rc, path);
    sqlite3_close_v2(db);
    throw error;
  }
  sqlite3_extended_result_codes(db, 1);
  return SqliteConnection(db);
}

SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)) {}

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept {
  if (this != &other) {
    Close();
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

SqliteConnection::~SqliteConnection() { Close(); }

bool SqliteConnection::InTransaction() const {
  return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

void SqliteConnection::Close() noexcept {
  // close_v2 defers the close while statements remain, instead of failing.
  sqlite3_close_v2(std::exchange(db_, nullptr));
}

}  // namespace Kest::Core::Storage
