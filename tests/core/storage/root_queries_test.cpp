/*
 * Checks how RootQueries::List reads the roots table for a given schema version. The test builds a
 * version-1 table by hand, lists it, then adds the version-2 column and lists again.
 */
#include "core/storage/root_queries.h"

#include <gtest/gtest.h>

#include "core/storage/schema.h"
#include "core/storage/sqlite_connection.h"
#include "core/storage/sqlite_native.h"
#include "support/temp_folder.h"

namespace Kest::Core::Storage {
namespace {

using Testing::TempFolder;

// A roots table as version 1 had it: no names_pending, and no check on state,
// so that a state that is not exactly 'ready' can be stored.
constexpr std::string_view kVersion1Roots =
    "create table roots (id integer primary key, path text not null, path_key text not null unique,"
    " volume_id integer not null, state text not null, added_at integer not null, updated_at integer);"
    "insert into roots values (7, '/b', '/b', 1, 'ready', 1714564800123, 1714564801000);"
    "insert into roots values (3, '/B', '/B', 2, 'READY', 0, null);"
    "insert into roots values (5, '/a', '/a', 1, 'indexing', -1, null);";

// List takes a callback that makes a statement from each SQL text, so it runs here over a bare
// connection with no IndexWriter.
std::vector<RootRecord> ListOn(SqliteConnection& connection, int32_t version) {
  return RootQueries::List([&](std::string_view sql) { return SqliteStatement(connection, sql); },
                           version);
}

TEST(RootQueriesTest, Version1RootsReadAsNamesPendingInKeyOrder) {
  TempFolder temp;
  SqliteNative::Initialize();
  auto connection = SqliteConnection::Open(temp / "v1.db", SqliteConnection::Mode::ReadWriteCreate);
  Schema::Exec(connection, kVersion1Roots);

  // Rows come back in path_key order, not id order: bytewise, '/B' sorts before '/a' and '/b'.
  // Only the exact text 'ready' counts as ready, so 'READY' reads false. Under version 1 every
  // root reads as names pending.
  std::vector<RootRecord> expected = {
      {3, "/B", "/B", 2, false, FromUnixMillis(0), std::nullopt, true},
      {5, "/a", "/a", 1, false, FromUnixMillis(-1), std::nullopt, true},
      {7, "/b", "/b", 1, true, FromUnixMillis(1714564800123), FromUnixMillis(1714564801000), true},
  };
  EXPECT_EQ(ListOn(connection, 1), expected);

  // From version 2 the column is read as it stands.
  Schema::Exec(connection,
               "alter table roots add column names_pending integer not null default 0;"
               "update roots set names_pending = 2 where id = 7");
  expected[0].NamesPending = expected[1].NamesPending = false;
  EXPECT_EQ(ListOn(connection, 2), expected);
}

TEST(RootQueriesTest, RecordTextNamesEveryFieldInOrder) {
  RootRecord root{7, "/b", "/b", 1, true, FromUnixMillis(1714564800123), std::nullopt, false};
  // A missing UpdatedAt prints as nothing after its equals sign, and booleans print as True and
  // False.
  EXPECT_EQ(root.ToString(),
            "RootRecord { Id = 7, Path = /b, PathKey = /b, VolumeId = 1, IsReady = True, "
            "AddedAt = 2024-05-01 12:00:00.123 +00:00, UpdatedAt = , NamesPending = False }");
}

}  // namespace
}  // namespace Kest::Core::Storage
