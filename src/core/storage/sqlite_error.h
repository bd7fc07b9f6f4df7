#pragma once
// A failure reported by SQLite: its (extended) result code and its message,
// such as "file is not a database" or "database is locked".

#include <stdexcept>
#include <string>

namespace Kest::Core::Storage {

class SqliteError : public std::runtime_error {
 public:
  SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}

  // The extended result code (SQLITE_BUSY, SQLITE_NOTADB, SQLITE_CONSTRAINT_UNIQUE, ...).
  int Code() const { return code_; }

 private:
  int code_;
};

}  // namespace Kest::Core::Storage
