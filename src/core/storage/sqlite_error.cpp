/*
 * Builds SqliteErrors from a connection's last failure and turns them into text for the user. The
 * primary result code and the system error code choose the wording.
 */
#include "core/storage/sqlite_error.h"

#include <sqlite3.h>

#include "windows/system_error.h"

namespace Kest::Core::Storage {

SqliteError SqliteError::Of(sqlite3* db, int code, const std::string& path) {
  // With no connection, as when an open could not allocate one, only the code's generic text is
  // available.
  if (db == nullptr) return SqliteError(code, sqlite3_errstr(code), path);
  // An in-memory or temporary database has an empty name, so the given path is used for it.
  const char* file = sqlite3_db_filename(db, "main");
  return SqliteError(code, sqlite3_errmsg(db), file != nullptr && *file != '\0' ? file : path,
                     sqlite3_system_errno(db));
}

bool SqliteError::IsDiskFull() const {
  return (code_ & 0xFF) == SQLITE_FULL ||
         (system_code_ != 0 && Windows::SystemError(system_code_, "").IsDiskFull());
}

std::string SqliteError::Plainly() const {
  std::string file = path_.empty() ? std::string("the index") : path_;
  // The system's reason says more than SQLite's "unable to open database file".
  std::string reason = system_code_ != 0 ? Windows::SystemError::Describe(system_code_) : what();
  // Disk-full is tested before the switch, so an I/O error caused by a full disk reads as a full
  // disk, not as a read or write failure.
  if (IsDiskFull()) return file + ": the disk is full";
  switch (code_ & 0xFF) {
    case SQLITE_NOTADB: return file + " is not a kest index (not an SQLite database)";
    case SQLITE_CORRUPT:
      return file + " is damaged (" + what() +
             "); remove it and add your folders again to rebuild it";
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH: return file + " cannot be opened: " + reason;
    case SQLITE_READONLY: return file + " cannot be written: " + reason;
    case SQLITE_IOERR: return file + " could not be read or written: " + reason;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return file + " is locked by another program; try again when it finishes";
    default: return file + ": " + what();
  }
}

}  // namespace Kest::Core::Storage
