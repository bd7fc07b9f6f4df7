/*
 * Ties each cursor's statement to the connection it was prepared on. Next prepares lazily through
 * the cursor's callback, adds the cursor to the connection's open set and steps it; Finish
 * finalises it and takes it out. Close walks that set first, so statements are finalised before
 * the connection itself closes.
 */
#include "core/storage/statement_cursor.h"

#include "base/errors.h"

namespace Kest::Core::Storage {

namespace {

[[noreturn]] void ThrowClosed() { throw InvalidOperationError("the index connection is closed"); }

}  // namespace

const SqliteConnection& CursorConnection::Connection() const {
  if (!connection_.IsOpen()) ThrowClosed();
  return connection_;
}

void CursorConnection::Close() noexcept {
  for (StatementCursor* cursor : open_) {
    cursor->statement_.reset();
    cursor->state_ = StatementCursor::State::Closed;
  }
  open_.clear();
  connection_.Close();
}

bool StatementCursor::Next() {
  switch (state_) {
    case State::Done: return false;
    // ThrowClosed never returns, so Closed does not fall into NotStarted.
    case State::Closed: ThrowClosed();
    case State::NotStarted: {
      std::shared_ptr<CursorConnection> connection = connection_.lock();
      if (!connection) {
        state_ = State::Closed;
        ThrowClosed();
      }
      // Whatever happens below, this run has begun: a failure is raised once
      // and the cursor then has no rows.
      state_ = State::Done;
      statement_ = prepare_(connection->Connection());
      if (!statement_) return false;
      connection->open_.insert(this);
      state_ = State::Open;
      break;
    }
    case State::Open: break;
  }
  try {
    if (statement_->Step()) return true;
  } catch (...) {
    Finish();
    throw;
  }
  Finish();
  return false;
}

void StatementCursor::Finish() noexcept {
  // Only Open cursors are in the set; this also leaves Closed as it is, so a cursor closed with
  // its connection still throws at its next request.
  if (state_ != State::Open) return;
  statement_.reset();
  if (auto connection = connection_.lock()) connection->open_.erase(this);
  state_ = State::Done;
}

}  // namespace Kest::Core::Storage
