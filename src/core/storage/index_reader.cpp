#include "core/storage/index_reader.h"

#include <sqlite3.h>

#include "base/errors.h"
#include "core/storage/index_changed_error.h"
#include "core/storage/path_key.h"
#include "core/storage/root_queries.h"
#include "core/storage/schema.h"
#include "core/storage/sqlite_error.h"
#include "core/storage/sqlite_native.h"
#include "core/storage/volume_queries.h"
#include "windows/file_system.h"

namespace Kest::Core::Storage {

namespace {

std::string ReadPath(const SqliteStatement& row) { return row.Text(0); }

NameEntry ReadName(const SqliteStatement& row) { return {row.Text(0), row.Int64(2) != 0}; }

bool CannotMakeSideFiles(const SqliteError& error) {
  int primary = error.Code() & 0xFF;
  return primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || error.IsDiskFull();
}

}  // namespace

std::optional<IndexReader> IndexReader::TryOpen(const std::string& path) {
  // A missing index is an answer, not an error; and a FIFO or a device
  // would block or read as anything, so only a file is opened.
  if (!Windows::FileSystem::IsFile(path)) return std::nullopt;

  SqliteNative::Initialize();
  // From here a failure unwinds `connection`, which closes it.
  SqliteConnection connection = SqliteConnection::Open(path, SqliteConnection::Mode::ReadOnly);
  std::shared_ptr<FileChangeWatch> watch;
  std::optional<int32_t> stored;
  try {
    stored = Schema::ReadVersion(connection);
  } catch (const SqliteError& error) {
    // A WAL database needs its -shm file, which a reader makes when it is
    // missing; in a place the reader cannot write (another user's index, a
    // read-only mount, a backup copy) or on a full disk that fails. Without
    // a -wal file, or with an empty one (the failed attempt may leave it),
    // nobody has committed beside the file and it alone holds every commit,
    // so it is read as it stands. What the attempt left is not removed: a
    // writer may have opened those files meanwhile, and the next writer
    // to close the index tidies them up.
    //
    // Such a reader takes no lock, and a writer's checkpoint or compaction
    // rewrites pages under it; the watch, started before the -wal file is
    // looked at, tells whether any write came after the state read.
    if (!CannotMakeSideFiles(error)) throw;
    watch = std::make_shared<FileChangeWatch>(FileChangeWatch::Start(path));
    if (Windows::FileSystem::FileLength(path + "-wal").value_or(0) > 0) throw;
    connection = SqliteConnection::Open(path, SqliteConnection::Mode::ReadOnlyImmutable);
  }
  try {
    if (watch) stored = Schema::ReadVersion(connection);
    return Opened(std::move(connection), stored, watch);
  } catch (const std::exception&) {
    if (watch && watch->Changed()) throw IndexChangedError();
    throw;
  }
}

IndexReader IndexReader::Opened(SqliteConnection connection, std::optional<int32_t> stored,
                                std::shared_ptr<FileChangeWatch> watch) {
  int32_t version = stored.value_or(Schema::CurrentVersion);
  if (version > Schema::CurrentVersion) {
    throw InvalidOperationError("index schema version " + std::to_string(version) +
                                " is not supported by this Kest (expects " +
                                std::to_string(Schema::CurrentVersion) +
                                "); a newer Kest created it");
  }
  // The schema is created in one transaction, so its roots table stands for all of it.
  auto tables = Schema::Scalar(
      connection, "select count(*) from sqlite_master where type = 'table' and name = 'roots'");
  bool has_tables = tables && std::get<int64_t>(*tables) > 0;
  // What was read so far must be of the state the watch began with.
  if (watch && watch->Changed()) throw IndexChangedError();
  return IndexReader(std::make_shared<CursorConnection>(std::move(connection)), version,
                     has_tables, std::move(watch));
}

std::string_view IndexReader::ContentOnly() const {
  return schema_version_ >= 2 ? "skip is null" : "1";
}

const SqliteConnection& IndexReader::Connection() const {
  if (!connection_) throw InvalidOperationError("the index connection is closed");
  return connection_->Connection();
}

SqliteStatement IndexReader::Command(std::string_view sql) const {
  return SqliteStatement(Connection(), sql);
}

StatementFactory IndexReader::Factory() const {
  return [this](std::string_view sql) { return Command(sql); };
}

std::vector<RootRecord> IndexReader::ListRoots() const {
  if (!has_tables_) return {};
  return RootQueries::List(Factory(), schema_version_);
}

std::vector<VolumeRecord> IndexReader::ListVolumes() const {
  return VolumeQueries::List(Factory());
}

int64_t IndexReader::Count(std::string_view sql) const {
  SqliteStatement statement = Command(sql);
  return statement.Step() ? statement.Int64(0) : 0;
}

std::map<int64_t, int64_t> IndexReader::FileCountsByRoot() const {
  std::map<int64_t, int64_t> counts;
  SqliteStatement statement = Command("select root_id, count(*) from files where " +
                                      std::string(ContentOnly()) + " group by root_id");
  while (statement.Step()) counts[statement.Int64(0)] = statement.Int64(1);
  return counts;
}

int64_t IndexReader::CountFiles() const {
  return Count("select count(*) from files where " + std::string(ContentOnly()));
}

int64_t IndexReader::CountNameOnlyFiles() const {
  if (schema_version_ < 2) return 0;
  return Count("select count(*) from files where skip is not null");
}

RowSequence<std::string> IndexReader::CandidatePaths(
    const std::optional<std::string>& match) const {
  if (!match) {
    std::string sql = "select path from files where " + std::string(ContentOnly()) + " order by id";
    return {connection_,
            [sql](const SqliteConnection& connection) {
              return std::optional<SqliteStatement>(std::in_place, connection, sql);
            },
            ReadPath};
  }
  // A stale content row of a file now stored by name only must not make it a candidate.
  std::string sql = "select f.path from content c join files f on f.id = c.rowid";
  if (schema_version_ >= 2) sql += " and f.skip is null";
  sql += " where content match $q order by c.rowid";
  return {connection_,
          [sql, text = *match](const SqliteConnection& connection) {
            std::optional<SqliteStatement> statement(std::in_place, connection, sql);
            statement->Bind("$q", text);
            return statement;
          },
          ReadPath};
}

RowSequence<NameEntry> IndexReader::EnumerateNames(std::vector<std::string> root_keys, bool files,
                                                   bool folders) const {
  auto prepare = [version = schema_version_, keys = std::move(root_keys), files,
                  folders](const SqliteConnection& connection) -> std::optional<SqliteStatement> {
    if (version < 2)
      throw InvalidOperationError("the index needs an upgrade; run `kest update` once");
    if (!files && !folders) return std::nullopt;

    std::string scope = "1";
    if (!keys.empty()) {
      scope = "(";
      for (size_t i = 0; i < keys.size(); ++i) {
        std::string n = std::to_string(i);
        if (i > 0) scope += " or ";
        scope += "path_key = $k" + n + " or (path_key >= $lo" + n + " and path_key < $hi" + n + ")";
      }
      scope += ")";
    }
    std::string sql;
    if (files) sql = "select path, path_key, 0 from files where " + scope;
    if (files && folders) sql += " union all ";
    if (folders) {
      sql += "select path, path_key, 1 from dirs where " + scope +
             " and path_key not in (select path_key from roots)";
    }
    sql += " order by 2";

    std::optional<SqliteStatement> statement(std::in_place, connection, sql);
    for (size_t i = 0; i < keys.size(); ++i) {
      std::string n = std::to_string(i);
      auto [low, high] = PathKey::Beneath(keys[i]);
      statement->Bind("$k" + n, keys[i]).Bind("$lo" + n, low).Bind("$hi" + n, high);
    }
    return statement;
  };
  return {connection_, std::move(prepare), ReadName};
}

void IndexReader::Dispose() noexcept {
  if (watch_) watch_->Stop();
  if (connection_) connection_->Close();
  connection_.reset();
}

}  // namespace Kest::Core::Storage
