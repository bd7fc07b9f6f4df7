#pragma once
// Queries that run one row at a time, on demand, on a connection that can
// be closed under them.
//
// A StatementCursor prepares its statement only when its first row is asked
// for and steps once per further request; the statement is finalised when
// the rows end, when the cursor goes, or when its CursorConnection closes,
// whichever comes first. A cursor whose connection has closed raises
// InvalidOperationError at its next request instead of reading on.

#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "core/storage/sqlite_connection.h"
#include "core/storage/sqlite_statement.h"

namespace Kest::Core::Storage {

class StatementCursor;

// A connection shared by its owner and the cursors it hands out.
class CursorConnection {
 public:
  explicit CursorConnection(SqliteConnection connection) : connection_(std::move(connection)) {}
  CursorConnection(const CursorConnection&) = delete;
  CursorConnection& operator=(const CursorConnection&) = delete;
  ~CursorConnection() { Close(); }

  // InvalidOperationError once closed.
  const SqliteConnection& Connection() const;
  // Finalises the statement of every open cursor, then closes the connection.
  void Close() noexcept;

 private:
  friend class StatementCursor;

  SqliteConnection connection_;
  // Cursors whose statement is prepared and not yet finalised.
  std::set<StatementCursor*> open_;
};

class StatementCursor {
 public:
  // Makes the statement, parameters bound; none for a query with no rows
  // that needs no statement. Runs at the first request, so its failures
  // surface there.
  using Prepare = std::function<std::optional<SqliteStatement>(const SqliteConnection&)>;

  StatementCursor(std::weak_ptr<CursorConnection> connection, Prepare prepare)
      : connection_(std::move(connection)), prepare_(std::move(prepare)) {}
  // Registered with its connection by address, so it stays where it is made.
  StatementCursor(const StatementCursor&) = delete;
  StatementCursor& operator=(const StatementCursor&) = delete;
  ~StatementCursor() { Finish(); }

  // Moves to the next row: true when Row() holds one, false at the end
  // (and at every request after it). A failed step finalises the statement
  // and is raised.
  bool Next();
  // The current row; valid after Next() gave true.
  const SqliteStatement& Row() const { return *statement_; }

 private:
  friend class CursorConnection;
  enum class State { NotStarted, Open, Done, Closed };

  void Finish() noexcept;

  std::weak_ptr<CursorConnection> connection_;
  Prepare prepare_;
  std::optional<SqliteStatement> statement_;
  State state_ = State::NotStarted;
};

}  // namespace Kest::Core::Storage
