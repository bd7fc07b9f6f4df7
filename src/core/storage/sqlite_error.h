#pragma once
// A failure reported by SQLite: its (extended) result code and its message,
// such as "file is not a database" or "database is locked", with the
// database file it concerns and the system's error code behind it.

#include <stdexcept>
#include <string>

struct sqlite3;

namespace Kest::Core::Storage {

class SqliteError : public std::runtime_error {
 public:
  SqliteError(int code, const std::string& message, std::string path = {}, int system_code = 0)
      : std::runtime_error(message),
        code_(code),
        path_(std::move(path)),
        system_code_(system_code) {}

  // The failure that the connection's last call left behind: its message,
  // its database file (`path` when the connection does not know it yet, as
  // after a failed open) and the system's error code.
  static SqliteError Of(sqlite3* db, int code, const std::string& path = {});

  // The extended result code (SQLITE_BUSY, SQLITE_NOTADB, SQLITE_CONSTRAINT_UNIQUE, ...).
  int Code() const { return code_; }
  // The database file; empty when unknown (an in-memory database).
  const std::string& Path() const { return path_; }
  // Whether the disk had no room: SQLite's own SQLITE_FULL, or a failed
  // system call behind an I/O error (growing a -shm file, for one).
  bool IsDiskFull() const;

  // The failure as the user reads it: the file and a plain reason, such as
  // "<path>: the disk is full".
  std::string Plainly() const;

 private:
  int code_;
  std::string path_;
  int system_code_;  // errno, or a Win32 error code; 0 when none
};

}  // namespace Kest::Core::Storage
