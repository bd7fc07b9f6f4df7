#include "core/storage/sqlite_error.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "core/storage/schema.h"
#include "core/storage/sqlite_connection.h"
#include "support/temp_folder.h"

namespace Kest::Core::Storage {
namespace {

using Testing::TempFolder;
using Testing::WriteBytes;

// The failure of running sql on a fresh connection to the file.
SqliteError FailureOf(const std::string& path, std::string_view sql) {
  try {
    SqliteConnection connection =
        SqliteConnection::Open(path, SqliteConnection::Mode::ReadWriteCreate);
    Schema::Exec(connection, sql);
  } catch (const SqliteError& error) {
    return error;
  }
  throw std::logic_error("no failure");
}

TEST(SqliteErrorTest, FailuresNameTheFileAndAPlainReason) {
  TempFolder temp;
  std::string full = temp / "full.db";
  // A page limit fails writes as a full disk does.
  SqliteError error = FailureOf(full,
                                "pragma max_page_count = 2; create table a (x); "
                                "create table b (x); create table c (x);");
  EXPECT_EQ(error.Code() & 0xFF, SQLITE_FULL);
  EXPECT_EQ(error.Plainly(), error.Path() + ": the disk is full");
  EXPECT_NE(error.Path().find("full.db"), std::string::npos);

  std::string junk = temp / "junk.db";
  WriteBytes(junk, std::string(4096, 'x'));
  SqliteError not_a_database = FailureOf(junk, "select * from sqlite_master");
  EXPECT_EQ(not_a_database.Plainly(),
            not_a_database.Path() + " is not a kest index (not an SQLite database)");

  // A folder where the file should be: the system's reason follows.
  SqliteError cannot = FailureOf(temp.Path(), "select * from sqlite_master");
  EXPECT_EQ(cannot.Plainly().rfind(cannot.Path() + " cannot be opened: ", 0), 0u)
      << cannot.Plainly();
}

}  // namespace
}  // namespace Kest::Core::Storage
