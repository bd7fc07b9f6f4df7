/*
 * Pins the on-disk index layout and the rules for upgrading or refusing a schema version. Fixed
 * scripts hold the current creation script and a hand-written first-release database. Helpers
 * build files from scripts and read single values through Schema::Scalar. Tests run Schema::Apply
 * directly or through IndexWriter::Open, then compare stored rows, the version text or the raw
 * file bytes before and after, so that a refused or repeated open is shown to write nothing.
 */
#include "core/storage/schema.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "base/errors.h"
#include "core/storage/index_writer.h"
#include "core/storage/sqlite_connection.h"
#include "support/temp_folder.h"

namespace Kest::Core::Storage {
namespace {

using Testing::Exists;
using Testing::ReadBytes;
using Testing::TempFolder;

// The index layout as users' files have it; any change here is a format change.
constexpr std::string_view kExpectedCreationScript = R"(create table meta (
  key   text primary key,
  value text not null
);
create table volumes (
  id         integer primary key,
  guid_path  text not null unique,
  journal_id integer,
  last_usn   integer
);
create table roots (
  id            integer primary key,
  path          text not null,
  path_key      text not null unique,
  volume_id     integer not null references volumes(id),
  state         text not null check (state in ('indexing', 'ready')),
  added_at      integer not null,
  updated_at    integer,
  names_pending integer not null default 0
);
create table dirs (
  id         integer primary key,
  root_id    integer not null references roots(id),
  path       text not null,
  path_key   text not null unique,
  frn        blob not null,
  indexed_at integer not null
);
create index dirs_frn on dirs(frn);
create index dirs_root on dirs(root_id);
create table files (
  id         integer primary key,
  root_id    integer not null references roots(id),
  path       text not null,
  path_key   text not null unique,
  frn        blob,
  size       integer not null,
  mtime      integer not null,
  indexed_at integer not null,
  skip       text
);
create index files_frn on files(frn);
create index files_root on files(root_id);
-- trigrams of each file's text; contentless, so no text can be read back
-- content.rowid = files.id, for files with skip null
create virtual table content using fts5(
  body,
  tokenize = 'trigram',
  content = '',
  contentless_delete = 1
);
)";

// A database as the first release wrote it: no files.skip, no
// roots.names_pending, a table skipped, and the given stored version.
constexpr std::string_view kVersion1Layout = R"(
pragma journal_mode = wal;
create table meta (key text primary key, value text not null);
create table volumes (id integer primary key, guid_path text not null unique,
  journal_id integer, last_usn integer);
create table roots (id integer primary key, path text not null, path_key text not null unique,
  volume_id integer not null references volumes(id),
  state text not null check (state in ('indexing', 'ready')),
  added_at integer not null, updated_at integer);
create table dirs (id integer primary key, root_id integer not null references roots(id),
  path text not null, path_key text not null unique, frn blob not null, indexed_at integer not null);
create table files (id integer primary key, root_id integer not null references roots(id),
  path text not null, path_key text not null unique, frn blob, size integer not null,
  mtime integer not null, indexed_at integer not null);
create virtual table content using fts5(body, tokenize = 'trigram', content = '', contentless_delete = 1);
create table skipped (path text not null, reason text not null);
insert into volumes values (1, 'vol-1', 7, 42);
insert into roots values (1, 'r', 'R', 1, 'ready', 1000, 2000);
insert into roots values (2, 's', 'S', 1, 'indexing', 3000, null);
insert into files values (1, 1, 'r/a.txt', 'R/A.TXT', x'0102', 11, 12, 13);
insert into files values (2, 1, 'r/b.txt', 'R/B.TXT', null, 21, 22, 23);
insert into content (rowid, body) values (1, 'the quick brown fox');
insert into content (rowid, body) values (2, 'lazy dogs sleep');
insert into skipped values ('r/c.bin', 'binary');
)";

// Renders Scalar's result: text as is, integers in decimal, "(no row)" when the query returns
// nothing, and "(null)" for any other value such as NULL.
std::string Text(SqliteConnection& db, std::string_view sql) {
  auto value = Schema::Scalar(db, sql);
  if (!value) return "(no row)";
  if (auto* text = std::get_if<std::string>(&*value)) return *text;
  if (auto* number = std::get_if<int64_t>(&*value)) return std::to_string(*number);
  return "(null)";
}

// The connection closes when the function returns, so the script's work is finished before a
// writer opens the file.
void Build(const std::string& path, std::string_view script) {
  auto db = SqliteConnection::Open(path, SqliteConnection::Mode::ReadWriteCreate);
  Schema::Exec(db, script);
}

// The version text is stored exactly as given, so tests can store forms such as '01'.
std::string Version1(std::string_view stored) {
  return std::string(kVersion1Layout) + "insert into meta values ('schema_version', '" +
         std::string(stored) + "');\n";
}

TEST(SchemaTest, CreationScriptIsTheIndexLayout) {
  // The script is compared character for character, comments and spacing included.
  EXPECT_EQ(Schema::CreationScript, kExpectedCreationScript);
  EXPECT_EQ(Schema::CurrentVersion, 2);
}

TEST(SchemaTest, NewDatabaseGetsEveryTableAndVersionTwoAndApplyingAgainChangesNothing) {
  TempFolder temp;
  std::string path = temp / "index.db";
  auto db = SqliteConnection::Open(path, SqliteConnection::Mode::ReadWriteCreate);
  Schema::Apply(db);

  EXPECT_EQ(Text(db,
                 "select group_concat(name, ' ') from (select name from sqlite_master "
                 "where name in ('meta', 'volumes', 'roots', 'dirs', 'files', 'content', "
                 "'dirs_frn', 'dirs_root', 'files_frn', 'files_root') order by name)"),
            "content dirs dirs_frn dirs_root files files_frn files_root meta roots volumes");
  EXPECT_EQ(Text(db, "select group_concat(key || '=' || value) from meta"), "schema_version=2");
  EXPECT_EQ(Schema::ReadVersion(db), 2);
  // Apply leaves no transaction open behind it.
  EXPECT_FALSE(db.InTransaction());

  // A second Apply on a current database must not write: the main file's bytes stay identical.
  auto before = ReadBytes(path);
  Schema::Apply(db);
  EXPECT_EQ(ReadBytes(path), before);
}

TEST(SchemaTest, ReadVersionIsNoneWithoutTableMeta) {
  TempFolder temp;
  auto db = SqliteConnection::Open(temp / "empty.db", SqliteConnection::Mode::ReadWriteCreate);
  // A file with no meta table reads as no version rather than as an error.
  EXPECT_EQ(Schema::ReadVersion(db), std::nullopt);
}

TEST(SchemaTest, VersionOneIsUpgradedWithContentUntouched) {
  // '01' is accepted as version 1 here, unlike '+2' or '2 ', which are refused below.
  for (std::string_view stored : {"1", "01"}) {
    SCOPED_TRACE(stored);
    TempFolder temp;
    std::string path = temp / "index.db";
    Build(path, Version1(stored));

    // Opening a writer runs the upgrade, and Dispose releases the file before it is reopened read
    // only.
    IndexWriter::Open(path).Dispose();

    auto db = SqliteConnection::Open(path, SqliteConnection::Mode::ReadOnly);
    EXPECT_EQ(Text(db, "select value from meta where key = 'schema_version'"), "2");
    // The upgrade drops the old skipped table, marks every existing root as names pending and
    // leaves files.skip null, so both files stay counted as having content.
    EXPECT_EQ(Text(db, "select count(*) from sqlite_master where name = 'skipped'"), "0");
    EXPECT_EQ(Text(db, "select group_concat(id || ':' || names_pending) from roots"), "1:1,2:1");
    EXPECT_EQ(Text(db, "select count(*) from files where skip is null"), "2");
    // Rows as they were, column for column.
    EXPECT_EQ(
        Text(db,
             "select group_concat(id || ',' || root_id || ',' || path || ',' || path_key "
             "|| ',' || iif(frn is null, '-', hex(frn)) || ',' || size || ',' || mtime || ',' || "
             "indexed_at, ';') from files"),
        "1,1,r/a.txt,R/A.TXT,0102,11,12,13;2,1,r/b.txt,R/B.TXT,-,21,22,23");
    // The trigram rows, keyed by file id, still match after the upgrade.
    EXPECT_EQ(Text(db, "select group_concat(rowid) from content where content match 'quick'"), "1");
    EXPECT_EQ(Text(db, "select group_concat(rowid) from content where content match 'dogs'"), "2");
    // Traced: guid_path, journal_id and last_usn run together give vol-1, 7 and 42.
    EXPECT_EQ(Text(db, "select group_concat(guid_path || journal_id || last_usn) from volumes"),
              "vol-1742");
  }
}

TEST(SchemaTest, UnsupportedVersionsFailWithTheirMessageAndLeaveTheFileAsItWas) {
  struct Case {
    std::string setup;  // applied to a current database
    std::string message;
  };
  const std::string kNotSupported = " is not supported by this Kest";
  // Each setup corrupts the version of a current database. Text that is not plain decimal,
  // missing, empty, or above the 32-bit range gets the short message showing the text as stored. A
  // well-formed number other than 2, higher or lower, gets the longer message naming version 2.
  const Case cases[] = {
      {"update meta set value = '2 '", "index schema version 2 " + kNotSupported},
      {"delete from meta", "index schema version (none)" + kNotSupported},
      {"update meta set value = '+2'", "index schema version +2" + kNotSupported},
      {"update meta set value = ''", "index schema version " + kNotSupported},
      {"update meta set value = '2147483648'", "index schema version 2147483648" + kNotSupported},
      {"update meta set value = '3'",
       "index schema version 3 is not supported by this Kest (expects 2); a newer Kest created it"},
      {"update meta set value = '0'",
       "index schema version 0 is not supported by this Kest (expects 2); a newer Kest created it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup);
    TempFolder temp;
    std::string path = temp / "index.db";
    {
      auto db = SqliteConnection::Open(path, SqliteConnection::Mode::ReadWriteCreate);
      Schema::Exec(db, "pragma journal_mode = wal;");
      Schema::Apply(db);
      Schema::Exec(db, c.setup);
    }
    // The bytes are read after the connection closed, so the stored bad version is part of what is
    // compared.
    auto before = ReadBytes(path);
    ASSERT_FALSE(before.empty());

    try {
      IndexWriter::Open(path);
      ADD_FAILURE() << "opened";
    } catch (const InvalidOperationError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
    // A refused open must leave the file byte for byte as it was and remove its lock file.
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_FALSE(Exists(path + ".lock"));
  }
}

TEST(SchemaTest, SkipNamesAreTheStoredNamesAndMapBackToOneReason) {
  const std::pair<SkipReason, std::string> names[] = {
      {SkipReason::TooLarge, "too-large"},   {SkipReason::GeneratedName, "generated"},
      {SkipReason::ExcludedType, "type"},    {SkipReason::Binary, "binary"},
      {SkipReason::LongLines, "long-lines"}, {SkipReason::Unreadable, "unreadable"},
  };
  std::set<std::string> seen;
  for (const auto& [reason, name] : names) {
    EXPECT_EQ(Schema::SkipName(reason), name);
    EXPECT_EQ(Schema::ParseSkipName(name), reason);
    seen.insert(Schema::SkipName(reason));
  }
  // Six distinct names show that no two reasons share a name.
  EXPECT_EQ(seen.size(), 6u);
  // Parsing is exact: case, trailing spaces and the old table's name are all rejected.
  for (std::string_view unknown : {"", "Binary", "binary ", "skipped"}) {
    EXPECT_EQ(Schema::ParseSkipName(unknown), std::nullopt) << unknown;
  }
  // Values outside the six reasons throw rather than giving a name.
  EXPECT_THROW(Schema::SkipName(static_cast<SkipReason>(6)), std::out_of_range);
  EXPECT_THROW(Schema::SkipName(static_cast<SkipReason>(-1)), std::out_of_range);
}

TEST(SchemaTest, ExecStopsAtTheFirstErrorAfterRunningWhatCameBefore) {
  TempFolder temp;
  auto db = SqliteConnection::Open(temp / "x.db", SqliteConnection::Mode::ReadWriteCreate);
  EXPECT_ANY_THROW(
      Schema::Exec(db, "create table a (x); insert into nowhere values (1); create table b (x);"));
  // Only table a exists: the statement before the failure stays applied, and table b after it is
  // never created.
  EXPECT_EQ(Text(db, "select group_concat(name) from sqlite_master"), "a");
  // Scalar gives the first row any statement yields: the first select yields none, so the result
  // is 7 and 8 is not returned.
  EXPECT_EQ(Text(db, "select 1 where 0; select 7; select 8"), "7");
}

}  // namespace
}  // namespace Kest::Core::Storage
