#pragma once
// One prepared SQLite statement, finalised when the object goes.
//
// Parameters are bound by their "$" names. A statement that meets
// SQLITE_BUSY or SQLITE_LOCKED while it is prepared or at its first step
// after preparation or Reset is tried again every 150 ms until that run has
// taken 30 seconds in all; then the error is raised. This sits on top of the
// connection's own busy time-out. Later steps are not retried.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "windows/file_id.h"

struct sqlite3;
struct sqlite3_stmt;

namespace Kest::Core::Storage {

class SqliteConnection;

using SqlBlob = std::vector<std::byte>;
// A column value: NULL, integer, real, text or blob.
using SqlValue = std::variant<std::monostate, int64_t, double, std::string, SqlBlob>;

class SqliteStatement {
 public:
  // Prepares the first statement of the text. When `rest` is given it gets
  // the text after that statement; a text of only blanks and comments gives
  // an Empty() statement.
  SqliteStatement(const SqliteConnection& connection, std::string_view sql,
                  std::string_view* rest = nullptr);

  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&& other) noexcept;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  ~SqliteStatement();

  bool Empty() const { return stmt_ == nullptr; }

  // Binding a name the statement does not have is a programming error
  // (std::invalid_argument). Texts and blobs are copied.
  SqliteStatement& Bind(std::string_view name, int64_t value);
  SqliteStatement& Bind(std::string_view name, std::string_view value);
  SqliteStatement& Bind(std::string_view name, std::span<const std::byte> value);
  // The id's 16-byte stored form.
  SqliteStatement& Bind(std::string_view name, const Windows::FileId& value);
  SqliteStatement& BindNull(std::string_view name);
  // An absent value is bound as NULL.
  template <typename T>
  SqliteStatement& Bind(std::string_view name, const std::optional<T>& value) {
    return value ? Bind(name, *value) : BindNull(name);
  }

  // Runs to the next row: true when a row is ready, false when done.
  // SqliteError on failure.
  bool Step();
  // Steps to the end, ignoring rows.
  void Run();
  // Makes the statement ready for a new run with no parameter values bound.
  void Reset();

  int ColumnCount() const;
  bool IsNull(int column) const;
  int64_t Int64(int column) const;
  std::string Text(int column) const;
  SqlBlob Blob(int column) const;
  SqlValue Value(int column) const;

 private:
  int ParameterIndex(std::string_view name) const;
  void Check(int rc) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  // When the current run began (preparation or the last Reset), for the busy retry.
  std::chrono::steady_clock::time_point run_started_;
  bool first_step_ = true;
};

}  // namespace Kest::Core::Storage
