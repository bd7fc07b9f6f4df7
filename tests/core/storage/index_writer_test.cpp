/*
 * Exercises IndexWriter against real files in a temporary folder: Open creates any missing folders
 * and the database at schema version 2, and holds a lock file next to it until Dispose or
 * destruction. Tests write volume rows through Command or Cached statements. They then open a
 * fresh writer through VolumeNames to see which rows survived, so the scope of each writer block
 * decides when its lock and any open transaction end. Locking across processes is checked with a
 * child probe program that holds a writer until its input is closed. A last test checks that a
 * SqliteConnection retries a busy database on its own.
 */
#include "core/storage/index_writer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/storage/index_busy_exception.h"
#include "core/storage/index_location.h"
#include "core/storage/schema.h"
#include "core/storage/sqlite_error.h"
#include "support/platform.h"
#include "support/temp_folder.h"
#include "windows/environment.h"
#include "windows/path_util.h"
#include "windows/system_error.h"

namespace Kest::Core::Storage {
namespace {

using Testing::Exists;
using Testing::ReadBytes;
using Testing::TempFolder;
using Windows::PathUtil;

// Steps once and returns the first column as text, or "(none)" when there is no row or the value
// is NULL, so those two cases read the same.
std::string Text(SqliteStatement statement) {
  if (!statement.Step() || statement.IsNull(0)) return "(none)";
  return statement.Text(0);
}

// Opening here needs every earlier writer's lock released; the query joins every guid_path in id
// order with commas, and an empty table gives "(none)" because group_concat yields NULL.
std::string VolumeNames(const std::string& path) {
  auto writer = IndexWriter::Open(path);
  return Text(writer.Command(
      "select group_concat(guid_path) from (select guid_path from volumes order by id)"));
}

// Whether the row lasts depends only on whether the writer has a transaction open at the moment of
// the insert.
void AddVolume(IndexWriter& writer, std::string_view name) {
  writer.Command("insert into volumes (guid_path) values ($g)").Bind("$g", name).Run();
}

TEST(IndexWriterTest, OpenCreatesFolderAndDatabaseAndHoldsTheLockFileUntilDisposal) {
  TempFolder temp;
  std::string path = PathUtil::Join(PathUtil::Join(temp / "a", "b"), "index.db");
  {
    auto writer = IndexWriter::Open(path);
    EXPECT_TRUE(Exists(path));
    EXPECT_TRUE(Exists(path + ".lock"));
    EXPECT_FALSE(writer.InTransaction());
    // A newly created file is stamped at once with schema version 2, kept as text in meta.
    EXPECT_EQ(Text(writer.Command("select value from meta where key = 'schema_version'")), "2");
  }
  // Leaving the block destroyed the writer, which must delete the lock file just as Dispose does.
  EXPECT_FALSE(Exists(path + ".lock"));
  auto again = IndexWriter::Open(path);  // the lock was released
  EXPECT_TRUE(Exists(path + ".lock"));
  again.Dispose();
  // A second Dispose must be harmless and leave the lock removed.
  again.Dispose();
  EXPECT_FALSE(Exists(path + ".lock"));
}

TEST(IndexWriterTest, ConnectionHasTheWriterSettings) {
  TempFolder temp;
  auto writer = IndexWriter::Open(temp / "index.db");
  const std::pair<const char*, const char*> pragmas[] = {
      {"pragma journal_mode", "wal"},  {"pragma synchronous", "1"},
      {"pragma foreign_keys", "1"},    {"pragma busy_timeout", "5000"},
      {"pragma cache_size", "-65536"}, {"pragma temp_store", "2"},
      {"pragma page_size", "16384"},
  };
  for (const auto& [pragma, value] : pragmas)
    EXPECT_EQ(Text(writer.Command(pragma)), value) << pragma;

  // No volume 99 exists, so this insert fails only if foreign keys are enforced on the writer's
  // connection.
  try {
    writer
        .Command(
            "insert into roots (path, path_key, volume_id, state, added_at) "
            "values ('x', 'X', 99, 'ready', 0)")
        .Run();
    ADD_FAILURE() << "a root without its volume was stored";
  } catch (const SqliteError& error) {
    EXPECT_EQ(error.Code(), SQLITE_CONSTRAINT_FOREIGNKEY);
  }
}

TEST(IndexWriterTest, DisposalRollsBackUncommittedWorkButKeepsAutocommittedRows) {
  TempFolder temp;
  std::string path = temp / "index.db";
  {
    auto writer = IndexWriter::Open(path);
    AddVolume(writer, "outside");  // no transaction open: takes effect at once
    // The transaction stays open across later commands until Commit; nothing commits it here, so
    // leaving the block must roll back both inside rows.
    writer.EnsureTransaction();
    EXPECT_TRUE(writer.InTransaction());
    AddVolume(writer, "inside");
    writer.EnsureTransaction();  // joins the open one
    AddVolume(writer, "inside-too");
  }
  // Traced: "outside" committed on its own, while "inside" and "inside-too" were discarded with
  // the writer.
  EXPECT_EQ(VolumeNames(path), "outside");
}

TEST(IndexWriterTest, CommitEndsTheTransactionAndTheNextWriteBeginsANewOne) {
  TempFolder temp;
  std::string path = temp / "index.db";
  {
    auto writer = IndexWriter::Open(path);
    writer.Commit();  // nothing open: nothing happens
    writer.EnsureTransaction();
    AddVolume(writer, "first");
    writer.Commit();
    // A second Commit with nothing open is a no-op, like the first.
    writer.Commit();
    EXPECT_FALSE(writer.InTransaction());
    writer.EnsureTransaction();
    EXPECT_TRUE(writer.InTransaction());
    AddVolume(writer, "second");
    writer.Commit();
    // This transaction is never committed, so "lost" is rolled back at disposal and the listing
    // ends at "second".
    writer.EnsureTransaction();
    AddVolume(writer, "lost");
  }
  EXPECT_EQ(VolumeNames(path), "first,second");
}

TEST(IndexWriterTest, CachedGivesOneStatementPerExactTextWithNoValuesBound) {
  TempFolder temp;
  auto writer = IndexWriter::Open(temp / "index.db");
  // Cached returns a reference owned by the writer, keyed by the exact SQL text.
  SqliteStatement& first = writer.Cached("select $x");
  first.Bind("$x", int64_t{5});
  ASSERT_TRUE(first.Step());
  EXPECT_EQ(first.Int64(0), 5);

  SqliteStatement& again = writer.Cached("select $x");
  EXPECT_EQ(&again, &first);
  // Getting the cached statement again clears the earlier binding: $x reads NULL, not 5, so
  // callers must bind every parameter on each use.
  ASSERT_TRUE(again.Step());
  EXPECT_TRUE(again.IsNull(0));
  // The key is case sensitive, so upper-case SELECT is a separate entry.
  EXPECT_NE(&writer.Cached("SELECT $x"), &first);

  // Values of every kind reach SQLite as they are; a FileId as its 16-byte form.
  auto& kinds = writer.Cached("select typeof($a), typeof($b), hex($c), typeof($d)");
  kinds.Bind("$a", int64_t{-1})
      .Bind("$b", std::string_view("t"))
      .Bind("$c", Windows::FileId(0x0102, 0xFF));
  // An empty optional binds SQL NULL.
  kinds.Bind("$d", std::optional<int64_t>());
  ASSERT_TRUE(kinds.Step());
  EXPECT_EQ(kinds.Text(0), "integer");
  EXPECT_EQ(kinds.Text(1), "text");
  // Traced: 0x0102 and 0xFF each appear as eight bytes, low byte first, giving 02 01 then six
  // zeros, and FF then seven zeros.
  EXPECT_EQ(kinds.Text(2), "0201000000000000FF00000000000000");
  EXPECT_EQ(kinds.Text(3), "null");
  // Binding a name the statement lacks throws rather than being ignored.
  EXPECT_THROW(kinds.Bind("$nope", int64_t{1}), std::invalid_argument);
}

TEST(IndexWriterTest, SecondWriterInAnotherProcessFailsAtOnceWithIndexBusy) {
  TempFolder temp;
  std::string path = temp / "index.db";
  // The test waits for the child's "open" line, so the child holds the writer before this process
  // competes for it.
  Testing::ChildProcess holder(Testing::TestProgramPath("kest_writer_probe"), {path});
  ASSERT_EQ(holder.ReadLine(), "open");

  // Another spelling of the same file: the message names it as passed.
  std::string other_spelling = PathUtil::Join(PathUtil::Join(temp.Path(), "."), "index.db");
  try {
    // Open must fail at once instead of waiting out a busy timeout.
    IndexWriter::Open(other_spelling);
    ADD_FAILURE() << "a second writer opened";
  } catch (const IndexBusyException& error) {
    EXPECT_EQ(std::string(error.what()), "another kest process is updating the index (" +
                                             other_spelling + "); try again when it finishes");
  }

  // The first writer is unaffected: it still writes and commits.
  EXPECT_EQ(holder.CloseInputAndWait(), 0);
  // After the child exits with 0 its lock is gone, so this open succeeds and reads the marker the
  // child committed.
  auto writer = IndexWriter::Open(path);
  EXPECT_EQ(Text(writer.Command("select value from meta where key = 'probe'")), "done");
}

TEST(IndexWriterTest, DeletingTheHeldLockFileLetsNoSecondWriterIn) {
  TempFolder temp;
  std::string path = temp / "index.db";
  Testing::ChildProcess holder(Testing::TestProgramPath("kest_writer_probe"), {path});
  ASSERT_EQ(holder.ReadLine(), "open");

  // POSIX lets anyone delete it; Windows refuses while it is held.
  std::error_code ignored;
  // Removal may fail, and its error is discarded; either way the held lock must still turn the
  // second writer away.
  std::filesystem::remove(path + ".lock", ignored);
  EXPECT_THROW(IndexWriter::Open(path), IndexBusyException);

  EXPECT_EQ(holder.CloseInputAndWait(), 0);
  auto writer = IndexWriter::Open(path);
  EXPECT_EQ(Text(writer.Command("select value from meta where key = 'probe'")), "done");
}

TEST(IndexWriterTest, FolderThatCannotBeCreatedFailsBeforeTheLock) {
  TempFolder temp;
  Testing::WriteBytes(temp / "blocker", "a file where a folder should be");
  std::string folder = PathUtil::Join(temp / "blocker", "sub");
  std::string path = PathUtil::Join(folder, "index.db");
  // The parent path is a regular file, so creating the folder fails with a system error before any
  // lock file or database is made.
  try {
    IndexWriter::Open(path);
    ADD_FAILURE() << "opened";
  } catch (const Windows::SystemError& error) {
    EXPECT_TRUE(std::string(error.what()).starts_with("cannot create folder ")) << error.what();
    EXPECT_NE(error.Code(), 0);
  }
  EXPECT_FALSE(Exists(folder));
}

TEST(IndexWriterTest, FileThatIsNotADatabaseIsLeftAloneAndTheLockReleased) {
  TempFolder temp;
  std::string path = temp / "notes.txt";
  std::string text;
  for (int i = 0; i < 200; ++i) text += "these are notes, not an index database\n";
  Testing::WriteBytes(path, text);
  for (int attempt = 0; attempt < 2; ++attempt) {  // the second finds no stale lock
    try {
      IndexWriter::Open(path);
      ADD_FAILURE() << "opened";
    } catch (const SqliteError& error) {
      EXPECT_EQ(error.Code(), SQLITE_NOTADB);
      EXPECT_EQ(std::string(error.what()), "file is not a database");
    }
    EXPECT_FALSE(Exists(path + ".lock"));
  }
  // The bytes are compared whole to show the failed open neither rewrote nor truncated the file.
  auto bytes = ReadBytes(path);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), text);
}

TEST(IndexWriterTest, KestIndexChoosesTheDatabase) {
  TempFolder temp;
  auto earlier = std::filesystem::current_path();
  // A relative KEST_INDEX is resolved against the current folder, so the test moves into the temp
  // folder; Back restores the earlier folder on any exit from the test body.
  std::filesystem::current_path(std::filesystem::path(temp.Path()));
  struct Back {
    std::filesystem::path folder;
    ~Back() { std::filesystem::current_path(folder); }
  } back{earlier};

  std::string expected = PathUtil::Join(temp / "idx", "my.db");
  {
    Testing::ScopedEnvironment relative("KEST_INDEX", "idx/my.db");
    EXPECT_EQ(IndexLocation::DefaultPath(), expected);
    IndexWriter::Open(IndexLocation::DefaultPath()).Dispose();
    EXPECT_TRUE(Exists(expected));
  }
  // An empty KEST_INDEX counts as unset: both fall back to index.db in the platform's index
  // folder.
  std::string fallback = PathUtil::Join(Windows::Environment::IndexFolder(), "index.db");
  {
    Testing::ScopedEnvironment empty("KEST_INDEX", "");
    EXPECT_EQ(IndexLocation::DefaultPath(), fallback);
  }
  Testing::ScopedEnvironment unset("KEST_INDEX", std::nullopt);
  EXPECT_EQ(IndexLocation::DefaultPath(), fallback);
}

TEST(SqliteStatementTest, BusyDatabaseIsTriedAgainUntilTheLockGoes) {
  TempFolder temp;
  std::string path = temp / "busy.db";
  auto holder = SqliteConnection::Open(path, SqliteConnection::Mode::ReadWriteCreate);
  Schema::Exec(holder, "pragma journal_mode = wal; create table t (x);");
  auto waiter = SqliteConnection::Open(path, SqliteConnection::Mode::ReadWriteCreate);
  Schema::Exec(waiter, "pragma busy_timeout = 0;");  // only the retry waits

  // The holder keeps the write lock until a thread commits after 400 ms; the waiter's BEGIN
  // IMMEDIATE must keep retrying until then instead of failing as busy.
  Schema::Exec(holder, "BEGIN IMMEDIATE;");
  // std::jthread joins in its destructor, and it is destroyed before holder, so the thread never
  // outlives the connection it commits on.
  std::jthread release([&holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Schema::Exec(holder, "COMMIT;");
  });
  Schema::Exec(waiter, "BEGIN IMMEDIATE;");
  EXPECT_TRUE(waiter.InTransaction());
  Schema::Exec(waiter, "insert into t values (1); COMMIT;");
}

}  // namespace
}  // namespace Kest::Core::Storage
