#include "core/storage/index_writer.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "core/storage/index_busy_exception.h"
#include "core/storage/schema.h"
#include "core/storage/sqlite_native.h"
#include "windows/file_system.h"
#include "windows/path_util.h"

namespace Kest::Core::Storage {

using Windows::FileSystem;
using Windows::LockFile;
using Windows::PathUtil;

namespace {

constexpr std::string_view kPragmas =
    "pragma journal_mode = wal;\n"
    "pragma synchronous = normal;\n"
    "pragma foreign_keys = on;\n"
    "pragma busy_timeout = 5000;\n"
    "pragma cache_size = -65536; -- 64 MB; FTS5 segment merges are much slower with the 2 MB default\n"
    "pragma temp_store = memory;\n";

// The page size of a database this open creates; an existing one keeps its
// own. FTS5 stores its index as blobs of about 4 KB each; with 16 KB pages
// a fill of many files takes measurably less time than with SQLite's 4 KB
// (bench/run). It comes before the write-ahead log is set up, as SQLite
// cannot change the page size of a database in WAL mode.
constexpr std::string_view kNewPageSize = "pragma page_size = 16384;";

}  // namespace

IndexWriter IndexWriter::Open(const std::string& path) {
  FileSystem::CreateFolders(PathUtil::Parent(PathUtil::FullPath(path)));

  std::optional<LockFile> lock = LockFile::TryAcquire(path + ".lock", path);
  if (!lock) throw IndexBusyException(path);

  // From here a failure unwinds `lock`, later the writer, which releases the
  // lock file.
  SqliteNative::Initialize();
  SqliteConnection connection =
      SqliteConnection::Open(path, SqliteConnection::Mode::ReadWriteCreate);
  Exec(connection, kNewPageSize);
  Exec(connection, kPragmas);
  Schema::Apply(connection);
  IndexWriter writer(std::move(*lock), std::move(connection));
  writer.RestoreMergeSettings();
  return writer;
}

void IndexWriter::Exec(SqliteConnection& connection, std::string_view sql) {
  Schema::Exec(connection, sql);
}

void IndexWriter::EnsureTransaction() {
  if (InTransaction()) return;
  // Held back for a transaction SQLite has rolled back on its own.
  pending_content_.clear();
  pending_content_bytes_ = 0;
  Exec(connection_, "BEGIN IMMEDIATE;");
}

void IndexWriter::Commit() {
  // The connection itself says whether a transaction is open, so a
  // transaction SQLite rolled back on its own (a full disk, say) is not
  // mistaken for an open one.
  if (!InTransaction()) return;
  WritePendingContent();
  Exec(connection_, "COMMIT;");
}

void IndexWriter::HoldContent(int64_t file_row_id, std::optional<std::string> text) {
  if (text) pending_content_bytes_ += text->size();
  pending_content_.push_back({file_row_id, std::move(text)});
  if (pending_content_bytes_ > kPendingContentBytes) WritePendingContent();
}

void IndexWriter::WritePendingContent() {
  if (pending_content_.empty()) return;
  std::vector<PendingContent> writes = std::exchange(pending_content_, {});
  pending_content_bytes_ = 0;
  if (!InTransaction()) return;  // rolled back by SQLite, with the files rows they belong to
  // FTS5 starts a new segment whenever a row id is lower than the last one;
  // a row's own deletion and insertion keep their order.
  std::stable_sort(
      writes.begin(), writes.end(),
      [](const PendingContent& a, const PendingContent& b) { return a.RowId < b.RowId; });
  try {
    for (const PendingContent& write : writes) {
      if (write.Text) {
        Prepared("insert into content (rowid, body) values ($id, $body)")
            .Bind("$id", write.RowId)
            .Bind("$body", *write.Text)
            .Run();
      } else {
        Prepared("delete from content where rowid = $id").Bind("$id", write.RowId).Run();
      }
    }
  } catch (...) {
    if (InTransaction()) {
      try {
        Exec(connection_, "ROLLBACK;");
      } catch (...) {
        // Closing the connection rolls back as well.
      }
    }
    throw;
  }
}

SqliteStatement& IndexWriter::Cached(std::string_view sql) {
  WritePendingContent();
  return Prepared(sql);
}

SqliteStatement& IndexWriter::Prepared(std::string_view sql) {
  auto found = statements_.find(sql);
  if (found == statements_.end()) {
    found = statements_.emplace(std::string(sql), SqliteStatement(connection_, sql)).first;
  } else {
    found->second.Reset();
  }
  return found->second;
}

SqliteStatement IndexWriter::Command(std::string_view sql) {
  WritePendingContent();
  return SqliteStatement(connection_, sql);
}

int32_t IndexWriter::Changes() const { return sqlite3_changes(connection_.Handle()); }

int32_t IndexWriter::RunCounting(SqliteStatement& statement) {
  statement.Run();
  return Changes();
}

std::optional<int64_t> IndexWriter::FirstInteger(SqliteStatement& statement) {
  std::optional<int64_t> value;
  if (statement.Step() && std::holds_alternative<int64_t>(statement.Value(0))) {
    value = statement.Int64(0);
  }
  // A statement left on a row stays active, which would stop vacuum.
  statement.Reset();
  return value;
}

void IndexWriter::StopWhen(std::stop_token token) {
  stop_ = std::make_unique<std::stop_token>(std::move(token));
  // Every this many virtual-machine steps: a fraction of a millisecond.
  constexpr int kStepsPerLook = 1000;
  sqlite3_progress_handler(
      connection_.Handle(), kStepsPerLook,
      [](void* stop) { return static_cast<std::stop_token*>(stop)->stop_requested() ? 1 : 0; },
      stop_.get());
}

void IndexWriter::Dispose() noexcept {
  pending_content_.clear();
  statements_.clear();
  // The rollback below must run to its end.
  if (connection_.IsOpen()) sqlite3_progress_handler(connection_.Handle(), 0, nullptr, nullptr);
  if (InTransaction()) {
    try {
      Exec(connection_, "ROLLBACK;");
    } catch (...) {
      // Closing the connection rolls back as well.
    }
  }
  connection_.Close();
  lock_.Release();
}

}  // namespace Kest::Core::Storage
