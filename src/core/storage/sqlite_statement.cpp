/*
 * Wraps one prepared SQLite statement with binding, stepping and column reads, and waits out a
 * locked database. Preparing and the first step of a run retry a busy or locked answer every 150
 * ms, until 30 seconds have passed since the run started. A run starts at construction and again
 * at each Reset, which also clears the bindings. A moved-from statement is left empty, and an
 * empty statement steps to no rows.
 */
#include "core/storage/sqlite_statement.h"

#include <sqlite3.h>

#include <stdexcept>
#include <thread>
#include <utility>

#include "base/errors.h"
#include "core/storage/sqlite_connection.h"
#include "core/storage/sqlite_error.h"

namespace Kest::Core::Storage {

namespace {

constexpr auto kRetryEvery = std::chrono::milliseconds(150);
constexpr auto kRetryFor = std::chrono::seconds(30);

bool IsBusy(int rc) {
  int primary = rc & 0xFF;  // SQLITE_LOCKED_SHAREDCACHE and friends share the primary code
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Waits for the next attempt; false when the run has used up its time.
bool WaitToRetry(std::chrono::steady_clock::time_point started) {
  if (std::chrono::steady_clock::now() - started >= kRetryFor) return false;
  std::this_thread::sleep_for(kRetryEvery);
  return true;
}

}  // namespace

SqliteStatement::SqliteStatement(const SqliteConnection& connection, std::string_view sql,
                                 std::string_view* rest)
    : db_(connection.Handle()), run_started_(std::chrono::steady_clock::now()) {
  for (;;) {
    const char* tail = nullptr;
    // The tail marks where the first statement ends, so callers such as Schema::Exec can prepare a
    // text one statement at a time.
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, &tail);
    if (rc == SQLITE_OK) {
      if (rest != nullptr) *rest = sql.substr(static_cast<size_t>(tail - sql.data()));
      return;
    }
    sqlite3_finalize(std::exchange(stmt_, nullptr));
    // Any other error, or a busy answer after 30 s, is raised with the connection's message.
    if (!IsBusy(rc) || !WaitToRetry(run_started_)) throw SqliteError::Of(db_, rc);
  }
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(other.db_),
      stmt_(std::exchange(other.stmt_, nullptr)),
      run_started_(other.run_started_),
      first_step_(other.first_step_) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
  if (this != &other) {
    // The statement held before is finalised first; finalising a null statement does nothing.
    sqlite3_finalize(stmt_);
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
    run_started_ = other.run_started_;
    first_step_ = other.first_step_;
  }
  return *this;
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

int SqliteStatement::ParameterIndex(std::string_view name) const {
  // An empty statement has no parameters, so every name throws.
  int index = stmt_ == nullptr ? 0 : sqlite3_bind_parameter_index(stmt_, std::string(name).c_str());
  if (index == 0)
    throw std::invalid_argument("the statement has no parameter " + std::string(name));
  return index;
}

void SqliteStatement::Check(int rc) const {
  if (rc != SQLITE_OK) throw SqliteError::Of(db_, rc);
}

SqliteStatement& SqliteStatement::Bind(std::string_view name, int64_t value) {
  Check(sqlite3_bind_int64(stmt_, ParameterIndex(name), value));
  return *this;
}

SqliteStatement& SqliteStatement::Bind(std::string_view name, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the value need not outlive the call.
  Check(sqlite3_bind_text64(stmt_, ParameterIndex(name), value.data(), value.size(),
                            SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

SqliteStatement& SqliteStatement::Bind(std::string_view name, std::span<const std::byte> value) {
  // A zero-length blob is still a blob, not NULL: give SQLite a non-null pointer.
  static const std::byte kNothing{};
  Check(sqlite3_bind_blob64(stmt_, ParameterIndex(name), value.empty() ? &kNothing : value.data(),
                            value.size(), SQLITE_TRANSIENT));
  return *this;
}

SqliteStatement& SqliteStatement::Bind(std::string_view name, const Windows::FileId& value) {
  auto bytes = value.ToBytes();
  return Bind(name, std::span<const std::byte>(bytes));
}

SqliteStatement& SqliteStatement::BindNull(std::string_view name) {
  Check(sqlite3_bind_null(stmt_, ParameterIndex(name)));
  return *this;
}

bool SqliteStatement::Step() {
  if (stmt_ == nullptr) return false;
  for (;;) {
    int rc = sqlite3_step(stmt_);
    // Only the first step of a run may be retried. Once a row has been returned, a reset would
    // start the query again and hand back rows already seen.
    bool first = std::exchange(first_step_, false);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // With a database locked by another writer, the step is retried about every 150 ms. If it is
    // still locked 30 s after the run started, the busy error is raised.
    if (first && IsBusy(rc) && WaitToRetry(run_started_)) {
      sqlite3_reset(stmt_);  // bindings survive a reset
      first_step_ = true;
      continue;
    }
    // Only a progress handler that saw a cancelled token interrupts (IndexWriter::StopWhen).
    if ((rc & 0xFF) == SQLITE_INTERRUPT) throw OperationCanceledError();
    throw SqliteError::Of(db_, rc);
  }
}

void SqliteStatement::Run() {
  while (Step()) {
  }
}

void SqliteStatement::Reset() {
  if (stmt_ == nullptr) return;
  // reset repeats the last step's error, which was raised already.
  sqlite3_reset(stmt_);
  // Clearing makes every parameter read as NULL until it is bound again, and the retry clock
  // restarts for the new run.
  sqlite3_clear_bindings(stmt_);
  run_started_ = std::chrono::steady_clock::now();
  first_step_ = true;
}

int SqliteStatement::ColumnCount() const { return sqlite3_column_count(stmt_); }

bool SqliteStatement::IsNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

int64_t SqliteStatement::Int64(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string SqliteStatement::Text(int column) const {
  // The text is fetched before its byte count, so the count is that of the UTF-8 form just
  // produced.
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  int size = sqlite3_column_bytes(stmt_, column);
  return text == nullptr
             ? std::string()
             : std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
}

SqlBlob SqliteStatement::Blob(int column) const {
  const auto* data = static_cast<const std::byte*>(sqlite3_column_blob(stmt_, column));
  int size = sqlite3_column_bytes(stmt_, column);
  // A zero-length blob comes back as a null pointer, which reads as an empty SqlBlob.
  return data == nullptr ? SqlBlob() : SqlBlob(data, data + size);
}

SqlValue SqliteStatement::Value(int column) const {
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER: return Int64(column);
    case SQLITE_FLOAT: return sqlite3_column_double(stmt_, column);
    case SQLITE_TEXT: return Text(column);
    case SQLITE_BLOB: return Blob(column);
    // SQL NULL becomes std::monostate.
    default: return std::monostate();
  }
}

}  // namespace Kest::Core::Storage
