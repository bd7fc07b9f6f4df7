/*
 * Tests IndexReader on files built with plain SQL through IndexBuilder, which uses an IndexWriter
 * only as a connection. SmallIndex gives a fixed root with content files and one name-only file,
 * and the tests open it read-only through the Open helper. They cover which files TryOpen refuses
 * or reports as absent, counts that leave name-only files aside, and lazy sequences.
 * CandidatePaths and EnumerateNames prepare no statement until first stepped, run again on each
 * begin, and finalise on reaching the end, when the iterator dies, or when the reader is disposed.
 * OpenStatements counts what is still prepared on the reader's connection.
 */
#include "core/storage/index_reader.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <iterator>
#include <vector>

#include "base/errors.h"
#include "core/storage/index_writer.h"
#include "core/storage/path_key.h"
#include "core/storage/schema.h"
#include "core/storage/sqlite_error.h"
#include "support/temp_folder.h"
#include "windows/path_util.h"

namespace Kest::Core::Storage {
namespace {

using Testing::Exists;
using Testing::ReadBytes;
using Testing::TempFolder;
using Testing::WriteBytes;
using Windows::PathUtil;

// Writes index rows with plain SQL, as a writer of any version might have left them.
class IndexBuilder {
 public:
  // The volume row with id 1 is what Root references. Insert or ignore lets a builder reopen an
  // existing file, as several tests do, without failing on the duplicate id.
  explicit IndexBuilder(const std::string& path) : writer_(IndexWriter::Open(path)) {
    writer_.Command("insert or ignore into volumes (id, guid_path) values (1, 'vol')").Run();
  }

  int64_t Root(const std::string& path) {
    return Insert(
        "insert into roots (path, path_key, volume_id, state, added_at) "
        "values ($p, $k, 1, 'ready', 0) returning id",
        path);
  }
  void Folder(int64_t root, const std::string& path) {
    writer_
        .Command(
            "insert into dirs (root_id, path, path_key, frn, indexed_at) "
            "values ($r, $p, $k, x'00', 0)")
        .Bind("$r", root)
        .Bind("$p", path)
        .Bind("$k", PathKey::Of(path))
        .Run();
  }
  // A file with content (the body's trigrams), or by name only when a skip reason is given.
  int64_t File(int64_t root, const std::string& path, std::string_view body,
               std::optional<std::string> skip = std::nullopt) {
    // Only Root's and File's statements pass through Insert, and only File's uses $r and $s.
    int64_t id = Insert(
        "insert into files (root_id, path, path_key, size, mtime, indexed_at, skip) "
        "values ($r, $p, $k, 0, 0, 0, $s) returning id",
        path, root, skip);
    // A name-only file gets no content row here; SmallIndex adds a stale one by hand to test that
    // readers ignore it.
    if (!skip) Content(id, body);
    return id;
  }
  void Content(int64_t id, std::string_view body) {
    writer_.Command("insert into content (rowid, body) values ($id, $b)")
        .Bind("$id", id)
        .Bind("$b", body)
        .Run();
  }
  void Sql(std::string_view sql) { writer_.Command(sql).Run(); }
  void Commit() { writer_.Commit(); }

 private:
  int64_t Insert(std::string_view sql, const std::string& path, std::optional<int64_t> root = {},
                 const std::optional<std::string>& skip = {}) {
    writer_.EnsureTransaction();
    SqliteStatement statement = writer_.Command(sql);
    statement.Bind("$p", path).Bind("$k", PathKey::Of(path));
    // $r and $s are bound only when a root id is given, because Root's statement has neither
    // parameter and binding an unknown name would fail.
    if (root) statement.Bind("$r", *root).Bind("$s", skip);
    statement.Step();
    return statement.Int64(0);
  }

  IndexWriter writer_;
};

// Drains a range into a vector; for the reader's sequences, this is what runs the query.
template <typename Range>
auto All(const Range& range) {
  using T = std::iter_value_t<decltype(range.begin())>;
  std::vector<T> items;
  for (const T& item : range) items.push_back(item);
  return items;
}

// Statements the reader has prepared on its connection and not yet
// finalised. FTS5 keeps statements of its own there, which name the schema
// 'main' or have no text.
int OpenStatements(const IndexReader& reader) {
  int count = 0;
  for (sqlite3_stmt* s = sqlite3_next_stmt(reader.Connection().Handle(), nullptr); s != nullptr;
       s = sqlite3_next_stmt(reader.Connection().Handle(), s)) {
    const char* sql = sqlite3_sql(s);
    // Statements with no text have a null sql and are skipped, as are those naming 'main'.
    if (sql != nullptr && std::string_view(sql).find("'main'") == std::string_view::npos) ++count;
  }
  return count;
}

// Turns TryOpen's empty result into an exception so each test can use the reader directly.
IndexReader Open(const std::string& path) {
  std::optional<IndexReader> reader = IndexReader::TryOpen(path);
  if (!reader) throw std::runtime_error("no index at " + path);
  return std::move(*reader);
}

// A root r (with a folder d), its files a, b, c with content, n by name only
// (carrying a stale content row), all under the temporary folder.
struct SmallIndex {
  TempFolder temp;
  std::string db = temp / "index.db";
  std::string r = temp / "r";
  std::string a = PathUtil::Join(r, "a.txt"), b = PathUtil::Join(r, "b.txt");
  std::string c = PathUtil::Join(r, "c.txt"), n = PathUtil::Join(r, "n.bin");

  SmallIndex() {
    IndexBuilder build(db);
    int64_t root = build.Root(r);
    build.Folder(root, r);
    build.File(root, a, "alpha needle");
    build.File(root, b, "beta");
    // Files are inserted in order a, b, n, c into an empty table, so n's row and stale content row
    // get id 3, which the version-one test deletes by number.
    int64_t name_only = build.File(root, n, "", "binary");
    build.Content(name_only, "stale needle");
    build.File(root, c, "gamma needle");
    build.Commit();
  }
};

TEST(IndexReaderTest, NoFileAtThePathGivesNoneAndCreatesNothing) {
  TempFolder temp;
  EXPECT_FALSE(IndexReader::TryOpen(temp / "index.db"));
  EXPECT_FALSE(Exists(temp / "index.db"));
  // A folder and a path under a missing folder also give none, rather than an error.
  EXPECT_FALSE(IndexReader::TryOpen(temp.Path()));                      // a folder
  EXPECT_FALSE(IndexReader::TryOpen(PathUtil::Join(temp / "x", "y")));  // a missing folder
}

TEST(IndexReaderTest, FileWithoutTableMetaOpensAsVersionTwo) {
  TempFolder temp;
  // A zero-byte file opens as an SQLite database with no tables and no meta row.
  WriteBytes(temp / "empty.db", "");
  IndexReader reader = Open(temp / "empty.db");
  EXPECT_EQ(reader.SchemaVersion(), 2);
  // ContentOnly is a condition on files rows: for version 2 it selects rows with no skip reason.
  EXPECT_EQ(reader.ContentOnly(), "skip is null");
  // No tables yet, as while the first writer creates them: no roots.
  EXPECT_FALSE(reader.HasTables());
  EXPECT_EQ(reader.ListRoots(), std::vector<RootRecord>{});
  SmallIndex index;
  EXPECT_TRUE(Open(index.db).HasTables());
}

TEST(IndexReaderTest, NewerVersionIsRefusedAndTheFileLeftAsItWas) {
  SmallIndex index;
  { IndexBuilder(index.db).Sql("update meta set value = '3' where key = 'schema_version'"); }
  // The version is raised in a separate builder that has closed by this line, so the bytes read
  // are the committed file.
  auto before = ReadBytes(index.db);
  try {
    IndexReader::TryOpen(index.db);
    ADD_FAILURE() << "a version-3 file was opened";
  } catch (const InvalidOperationError& error) {
    EXPECT_STREQ(error.what(),
                 "index schema version 3 is not supported by this Kest (expects 2); "
                 "a newer Kest created it");
  }
  // Refusal throws rather than returning none, and the file's bytes are unchanged.
  EXPECT_EQ(ReadBytes(index.db), before);
}

TEST(IndexReaderTest, FileThatIsNotADatabaseOrIsCorruptRaisesTheSqliteError) {
  TempFolder temp;
  WriteBytes(temp / "text.db", std::string(8192, 'x'));
  try {
    IndexReader::TryOpen(temp / "text.db");
    ADD_FAILURE() << "a text file was opened";
  } catch (const SqliteError& error) {
    EXPECT_EQ(error.Code(), SQLITE_NOTADB);
  }

  // Page 1 (the schema) intact, the pages of the tables overwritten.
  SmallIndex index;
  auto bytes = ReadBytes(index.db);
  ASSERT_GT(bytes.size(), 8192u);
  // The first 4096 bytes, taken as page 1 with the schema, are kept so the file still opens; every
  // later byte is overwritten, so the failure shows only when CountFiles reads a table.
  std::string damaged(reinterpret_cast<const char*>(bytes.data()), 4096);
  damaged.append(bytes.size() - 4096, '\xA5');
  WriteBytes(index.db, damaged);
  try {
    Open(index.db).CountFiles();
    ADD_FAILURE() << "a corrupt file was read";
  } catch (const SqliteError& error) {
    // Masking with 0xFF takes the primary result code out of an SQLite extended code.
    EXPECT_EQ(error.Code() & 0xFF, SQLITE_CORRUPT) << error.what();
  }
}

TEST(IndexReaderTest, ListsAndCountsLeaveNameOnlyFilesApartFromContent) {
  SmallIndex index;
  { IndexBuilder(index.db).Sql("update volumes set journal_id = -1, last_usn = 42"); }
  // A journal_id of -1 stored in the signed column reads back as UINT64_MAX, the same 64 bits
  // taken as unsigned.
  IndexReader reader = Open(index.db);
  auto roots = reader.ListRoots();
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0].PathKey, PathKey::Of(index.r));
  EXPECT_TRUE(roots[0].IsReady);
  EXPECT_FALSE(roots[0].NamesPending);
  EXPECT_EQ(reader.ListVolumes(), (std::vector<VolumeRecord>{{1, "vol", UINT64_MAX, 42}}));
  // Four files rows exist, but CountFiles and FileCountsByRoot give 3 because n is name-only;
  // CountNameOnlyFiles counts it alone.
  EXPECT_EQ(reader.CountFiles(), 3);
  EXPECT_EQ(reader.CountNameOnlyFiles(), 1);
  EXPECT_EQ(reader.FileCountsByRoot(), (std::map<int64_t, int64_t>{{1, 3}}));
}

TEST(IndexReaderTest, CandidatesComeInFileIdOrderAndNeverIncludeNameOnlyFiles) {
  SmallIndex index;
  IndexReader reader = Open(index.db);
  using Paths = std::vector<std::string>;
  EXPECT_EQ(All(reader.CandidatePaths(std::nullopt)), (Paths{index.a, index.b, index.c}));
  // n's stale content also holds needle, yet only a and c come back, since name-only rows are
  // never candidates.
  EXPECT_EQ(All(reader.CandidatePaths("\"needle\"")), (Paths{index.a, index.c}));
  // Matching is by substring: eta occurs in beta and amm in gamma, while alpha holds neither.
  EXPECT_EQ(All(reader.CandidatePaths("\"eta\" OR \"amm\"")), (Paths{index.b, index.c}));
  EXPECT_EQ(All(reader.CandidatePaths("\"absent\"")), Paths{});
}

TEST(IndexReaderTest, SequencesRunNothingUntilTheFirstElementIsAskedFor) {
  // An empty file has no tables: any statement that ran would fail.
  TempFolder temp;
  WriteBytes(temp / "empty.db", "");
  IndexReader reader = Open(temp / "empty.db");
  auto candidates = reader.CandidatePaths(std::nullopt);
  // The arguments after the keys select files and folders, as the later test with false, true
  // shows.
  auto names = reader.EnumerateNames({"k"}, true, true);
  auto it = candidates.begin();
  auto names_it = names.begin();
  EXPECT_EQ(OpenStatements(reader), 0);
  // Comparing with end is what takes the first step, so the missing table is reported here and not
  // when the sequence or iterator was made.
  EXPECT_THROW((void)(it == candidates.end()), SqliteError);
  EXPECT_THROW((void)*names_it, SqliteError);
  // With neither files nor folders nothing runs at all.
  EXPECT_EQ(All(reader.EnumerateNames({}, false, false)), std::vector<NameEntry>{});
}

TEST(IndexReaderTest, Fts5SyntaxErrorSurfacesAtTheFirstCandidate) {
  SmallIndex index;
  IndexReader reader = Open(index.db);
  auto candidates = reader.CandidatePaths("\"unterminated");
  auto it = candidates.begin();
  try {
    (void)(it == candidates.end());
    ADD_FAILURE() << "a malformed match text gave candidates";
  } catch (const SqliteError& error) {
    // The failed step leaves no statement behind, and the same reader then answers a valid query.
    EXPECT_EQ(error.Code(), SQLITE_ERROR) << error.what();  // "unterminated string"
  }
  EXPECT_EQ(OpenStatements(reader), 0);
  EXPECT_EQ(All(reader.CandidatePaths("\"needle\"")).size(), 2u);  // the reader still works
}

TEST(IndexReaderTest, EachEnumerationRunsTheQueryAnewFromTheStart) {
  SmallIndex index;
  IndexReader reader = Open(index.db);
  auto candidates = reader.CandidatePaths("\"needle\"");
  EXPECT_EQ(All(candidates).size(), 2u);
  {
    // d.txt, holding needle, is committed through a separate connection after the first
    // enumeration of the unchanged sequence.
    IndexBuilder build(index.db);
    build.File(1, PathUtil::Join(index.r, "d.txt"), "delta needle");
    build.Commit();
  }
  // The sequence made before the commit sees it: it reads when asked, not when made.
  EXPECT_EQ(All(candidates).size(), 3u);
}

TEST(IndexReaderTest, StoppingEarlyFinalisesTheStatementAndDisposalAfterwardsWorks) {
  SmallIndex index;
  IndexReader reader = Open(index.db);
  auto candidates = reader.CandidatePaths(std::nullopt);
  {
    // The iterator holds one statement open from its first step until it is destroyed at the end
    // of this block.
    auto it = candidates.begin();
    EXPECT_EQ(*it, index.a);
    EXPECT_EQ(OpenStatements(reader), 1);
    ++it;
    EXPECT_EQ(*it, index.b);
    EXPECT_EQ(OpenStatements(reader), 1);
  }
  EXPECT_EQ(OpenStatements(reader), 0);

  // Breaking out of the range-for destroys the iterator, which finalises the statement at once.
  for (const std::string& path : reader.CandidatePaths("\"needle\"")) {
    EXPECT_EQ(path, index.a);
    EXPECT_EQ(OpenStatements(reader), 1);
    break;
  }
  EXPECT_EQ(OpenStatements(reader), 0);

  for (const NameEntry& entry : reader.EnumerateNames({}, true, true)) {
    EXPECT_EQ(entry.Path, index.a);
    break;
  }
  EXPECT_EQ(OpenStatements(reader), 0);

  // Reaching the end finalises it as well.
  auto it = candidates.begin();
  // Three steps pass a, b and c and reach end, which finalises without the iterator being
  // destroyed.
  std::ranges::advance(it, 3);
  EXPECT_TRUE(it == candidates.end());
  EXPECT_EQ(OpenStatements(reader), 0);
  reader.Dispose();
  // A second Dispose is accepted.
  reader.Dispose();
}

TEST(IndexReaderTest, DisposingTheReaderEndsAnOpenEnumeration) {
  SmallIndex index;
  IndexReader reader = Open(index.db);
  auto candidates = reader.CandidatePaths(std::nullopt);
  auto it = candidates.begin();
  EXPECT_EQ(*it, index.a);
  reader.Dispose();
  ++it;
  // After Dispose, both a live iterator and a new begin throw InvalidOperationError instead of
  // reading from a closed connection.
  EXPECT_THROW((void)(it == candidates.end()), InvalidOperationError);
  EXPECT_THROW((void)(candidates.begin() == candidates.end()), InvalidOperationError);
  EXPECT_THROW(reader.CountFiles(), InvalidOperationError);
}

TEST(IndexReaderTest, NamesBeneathTheKeysComeInKeyOrderWithoutTheRootsOwnFolders) {
  TempFolder temp;
  std::string db = temp / "index.db";
  auto at = [&](std::initializer_list<std::string> parts) {
    std::string path = temp.Path();
    for (const auto& part : parts) path = PathUtil::Join(path, part);
    return path;
  };
  {
    IndexBuilder build(db);
    int64_t a = build.Root(at({"A"}));
    int64_t b = build.Root(at({"B"}));
    // AB's name begins like A's but is a separate root, which lets the test show that AB/z is not
    // beneath A's key.
    int64_t ab = build.Root(at({"AB"}));
    build.Folder(a, at({"A"}));
    build.Folder(a, at({"A", "sub"}));
    build.Folder(b, at({"B"}));
    build.Folder(ab, at({"AB"}));
    build.File(a, at({"A", "x.txt"}), "x");
    build.File(a, at({"A", "sub", "s.txt"}), "", "binary");
    build.File(b, at({"B", "y"}), "y");
    build.File(ab, at({"AB", "z"}), "z");
    build.Commit();
  }
  IndexReader reader = Open(db);
  std::vector<std::string> keys = {PathKey::Of(at({"A"})), PathKey::Of(at({"B"}))};
  using Names = std::vector<NameEntry>;
  // Entries come in key order, A/sub before A/sub/s.txt before A/x.txt, and exclude the root
  // folders A and B themselves. The name-only s.txt is listed like any other file.
  Names both = {{at({"A", "sub"}), true},
                {at({"A", "sub", "s.txt"}), false},
                {at({"A", "x.txt"}), false},
                {at({"B", "y"}), false}};
  EXPECT_EQ(All(reader.EnumerateNames(keys, true, true)), both);
  EXPECT_EQ(All(reader.EnumerateNames(keys, false, true)), (Names{{at({"A", "sub"}), true}}));
  // A folder inside a root is listed; only the folders of roots are left out.
  EXPECT_EQ(All(reader.EnumerateNames({PathKey::Of(at({"A", "sub"}))}, true, true)),
            (Names{{at({"A", "sub"}), true}, {at({"A", "sub", "s.txt"}), false}}));

  Names everything = All(reader.EnumerateNames({}, true, true));
  // Five entries: A/sub, s.txt, x.txt, B/y and AB/z; the three root folders are left out.
  EXPECT_EQ(everything.size(), 5u);
  for (size_t i = 1; i < everything.size(); ++i) {
    EXPECT_LT(PathKey::Of(everything[i - 1].Path), PathKey::Of(everything[i].Path));
  }
}

TEST(IndexReaderTest, VersionOneFileReadsInItsOwnLayout) {
  SmallIndex index;
  {
    // Version 1 had no skip reasons: drop the name-only file and the columns.
    IndexBuilder build(index.db);
    // Row 3 is n's stale content row; deleting it with n's files row leaves only a, b and c.
    build.Sql("delete from content where rowid = 3");
    build.Sql("delete from files where skip is not null");
    build.Commit();
  }
  {
    // Dropping columns needs a plain connection in read-write mode, opened and closed within this
    // block.
    auto db = SqliteConnection::Open(index.db, SqliteConnection::Mode::ReadWriteCreate);
    Schema::Exec(db,
                 "alter table files drop column skip;"
                 "alter table roots drop column names_pending;"
                 "update meta set value = '1' where key = 'schema_version';");
  }
  IndexReader reader = Open(index.db);
  EXPECT_EQ(reader.SchemaVersion(), 1);
  // Without a skip column every files row has content, so the condition is simply 1 and
  // NamesPending reads as true.
  EXPECT_EQ(reader.ContentOnly(), "1");
  auto roots = reader.ListRoots();
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_TRUE(roots[0].NamesPending);
  EXPECT_EQ(reader.CountFiles(), 3);
  EXPECT_EQ(reader.CountNameOnlyFiles(), 0);
  EXPECT_EQ(reader.FileCountsByRoot(), (std::map<int64_t, int64_t>{{1, 3}}));
  EXPECT_EQ(All(reader.CandidatePaths("\"needle\"")), (std::vector<std::string>{index.a, index.c}));
  EXPECT_EQ(All(reader.CandidatePaths(std::nullopt)).size(), 3u);

  auto names = reader.EnumerateNames({}, true, true);
  auto it = names.begin();  // refused when it starts, not when made
  try {
    (void)(it == names.end());
    ADD_FAILURE() << "names were enumerated from a version-1 file";
  } catch (const InvalidOperationError& error) {
    EXPECT_STREQ(error.what(), "the index needs an upgrade; run `kest update` once");
  }
}

// The builder keeps its uncommitted insert of d.txt in an open write transaction, so the reader
// counts 3 before the commit and 4 after it.
TEST(IndexReaderTest, ReaderSeesTheLastCommitWhileTheWriterWorks) {
  SmallIndex index;
  IndexBuilder build(index.db);  // holds the lock; the reader takes none
  build.File(1, PathUtil::Join(index.r, "d.txt"), "delta needle");
  IndexReader reader = Open(index.db);
  EXPECT_EQ(reader.CountFiles(), 3);
  build.Commit();
  EXPECT_EQ(reader.CountFiles(), 4);
}

}  // namespace
}  // namespace Kest::Core::Storage
