/*
 * Creates, upgrades or refuses the index schema, and maps skip reasons to and from their stored
 * names. Apply opens a write transaction and asks ReadVersion for the stored version. It then runs
 * CreationScript plus the version row, or UpgradeScript, or throws, and finally commits. Apply and
 * ReadVersion run their SQL through Exec and Scalar, which split a text into statements and run
 * them one after another.
 */
#include "core/storage/schema.h"

#include <limits>
#include <stdexcept>

#include "base/errors.h"
#include "core/storage/sqlite_connection.h"

namespace Kest::Core::Storage {

const std::string_view Schema::CreationScript =
    "create table meta (\n"
    "  key   text primary key,\n"
    "  value text not null\n"
    ");\n"
    "create table volumes (\n"
    "  id         integer primary key,\n"
    "  guid_path  text not null unique,\n"
    "  journal_id integer,\n"
    "  last_usn   integer\n"
    ");\n"
    "create table roots (\n"
    "  id            integer primary key,\n"
    "  path          text not null,\n"
    "  path_key      text not null unique,\n"
    "  volume_id     integer not null references volumes(id),\n"
    "  state         text not null check (state in ('indexing', 'ready')),\n"
    "  added_at      integer not null,\n"
    "  updated_at    integer,\n"
    "  names_pending integer not null default 0\n"
    ");\n"
    "create table dirs (\n"
    "  id         integer primary key,\n"
    "  root_id    integer not null references roots(id),\n"
    "  path       text not null,\n"
    "  path_key   text not null unique,\n"
    "  frn        blob not null,\n"
    "  indexed_at integer not null\n"
    ");\n"
    "create index dirs_frn on dirs(frn);\n"
    "create index dirs_root on dirs(root_id);\n"
    "create table files (\n"
    "  id         integer primary key,\n"
    "  root_id    integer not null references roots(id),\n"
    "  path       text not null,\n"
    "  path_key   text not null unique,\n"
    "  frn        blob,\n"
    "  size       integer not null,\n"
    "  mtime      integer not null,\n"
    "  indexed_at integer not null,\n"
    "  skip       text\n"
    ");\n"
    "create index files_frn on files(frn);\n"
    "create index files_root on files(root_id);\n"
    "-- trigrams of each file's text; contentless, so no text can be read back\n"
    "-- content.rowid = files.id, for files with skip null\n"
    "create virtual table content using fts5(\n"
    "  body,\n"
    "  tokenize = 'trigram',\n"
    "  content = '',\n"
    "  contentless_delete = 1\n"
    ");\n";

const std::string_view Schema::UpgradeScript =
    "alter table files add column skip text;\n"
    "alter table roots add column names_pending integer not null default 0;\n"
    "update roots set names_pending = 1;\n"
    "drop table if exists skipped;\n"
    "update meta set value = '2' where key = 'schema_version';\n";

namespace {

// Plain ASCII decimal digits (leading zeros allowed) whose value fits int32.
std::optional<int32_t> ParseVersion(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Checking after each digit keeps value inside int64, since at most 2147483647 * 10 + 9 is
    // reached before the check. So "2147483648" is refused while "002" reads as 2.
    if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

}  // namespace

void Schema::Exec(SqliteConnection& connection, std::string_view sql) {
  while (true) {
    // The constructor prepares the first statement of sql and moves sql past it, so each turn of
    // the loop takes the next statement.
    SqliteStatement statement(connection, sql, &sql);
    if (statement.Empty()) return;
    statement.Run();
  }
}

std::optional<SqlValue> Schema::Scalar(SqliteConnection& connection, std::string_view sql) {
  std::optional<SqlValue> first;
  while (true) {
    SqliteStatement statement(connection, sql, &sql);
    if (statement.Empty()) return first;
    // Only the first row of the first statement that yields a row with a column is kept. Run then
    // finishes that statement, so the statements after it still run.
    if (statement.Step() && !first && statement.ColumnCount() > 0) first = statement.Value(0);
    statement.Run();
  }
}

std::optional<int32_t> Schema::ReadVersion(SqliteConnection& connection) {
  auto tables = Scalar(connection,
                       "select count(*) from sqlite_master where type = 'table' and name = 'meta'");
  // No table meta means a file never given a schema, and Apply then creates one.
  if (!tables || std::get<int64_t>(*tables) < 1) return std::nullopt;

  auto stored = Scalar(connection, "select value from meta where key = 'schema_version'");
  // A version stored as a number or a blob instead of text is refused and reported as "(none)",
  // the same as a missing row.
  const std::string* text = stored ? std::get_if<std::string>(&*stored) : nullptr;
  if (text != nullptr) {
    if (auto version = ParseVersion(*text)) return version;
  }
  throw InvalidOperationError("index schema version " + (text != nullptr ? *text : "(none)") +
                              " is not supported by this Kest");
}

void Schema::Apply(SqliteConnection& connection) {
  // IMMEDIATE takes the write lock before the version is read, so no other connection can change
  // the schema between that read and the create or upgrade below.
  Exec(connection, "BEGIN IMMEDIATE;");
  try {
    std::optional<int32_t> version = ReadVersion(connection);
    if (!version) {
      Exec(connection, CreationScript);
      // The version row is written in the same transaction as the tables, so a committed file
      // never has the tables without a version.
      Exec(connection, "insert into meta (key, value) values ('schema_version', '" +
                           std::to_string(CurrentVersion) + "')");
    } else if (*version == 1) {
      // The upgrade marks every existing root as names pending, so each root has its names stored
      // again by a full walk.
      Exec(connection, UpgradeScript);
    } else if (*version != CurrentVersion) {
      throw InvalidOperationError("index schema version " + std::to_string(*version) +
                                  " is not supported by this Kest (expects " +
                                  std::to_string(CurrentVersion) + "); a newer Kest created it");
    }
    Exec(connection, "COMMIT;");
  } catch (...) {
    // Leave the file as it was; the original failure is the one to report.
    if (connection.InTransaction()) {
      try {
        Exec(connection, "ROLLBACK;");
      } catch (...) {
      }
    }
    throw;
  }
}

std::string Schema::SkipName(SkipReason reason) {
  switch (reason) {
    case SkipReason::TooLarge: return "too-large";
    case SkipReason::GeneratedName: return "generated";
    case SkipReason::ExcludedType: return "type";
    case SkipReason::Binary: return "binary";
    case SkipReason::LongLines: return "long-lines";
    case SkipReason::Unreadable: return "unreadable";
  }
  // Reached only for a value outside the six enumerators, such as one cast from an int.
  throw std::out_of_range("skip reason " + std::to_string(static_cast<int>(reason)) +
                          " is out of range (parameter reason)");
}

std::optional<SkipReason> Schema::ParseSkipName(std::string_view name) {
  for (auto reason : {SkipReason::TooLarge, SkipReason::GeneratedName, SkipReason::ExcludedType,
                      SkipReason::Binary, SkipReason::LongLines, SkipReason::Unreadable}) {
    // Names compare exactly, case included, so "Binary" matches nothing. Each of the six names
    // round-trips through SkipName.
    if (SkipName(reason) == name) return reason;
  }
  return std::nullopt;
}

}  // namespace Kest::Core::Storage
