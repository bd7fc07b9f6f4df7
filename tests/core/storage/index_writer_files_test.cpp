/*
 * Tests how IndexWriter keeps the files, dirs and full-text content tables in step. Store opens an
 * index with two roots on one volume and offers views of these tables: files rows by path
 * (checking each path_key against its path), dir paths, and the content rowids matching a phrase.
 * ContentInvariantBreaches adds the rule that every files row with content has a content row and
 * every content row belongs to such a files row. One test runs each write operation from each
 * stored state of a file, each time on a fresh Store. The fixture tests reuse one Store, clearing
 * tables between cases where they loop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/storage/index_writer.h"
#include "core/storage/path_key.h"
#include "support/content_invariant.h"
#include "support/temp_folder.h"
#include "windows/path_util.h"

namespace Kest::Core::Storage {
namespace {

using Testing::ContentInvariantBreaches;
using Testing::TempFolder;
using Windows::FileId;
using Windows::PathUtil;

// Stamps passed as each write's indexed_at; a sweep at kLaterStamp deletes rows still carrying
// kStamp.
constexpr int64_t kStamp = 100;
constexpr int64_t kLaterStamp = 200;

// One stored files row, as the tests compare them.
struct FileRow {
  int64_t Id = 0;
  std::string Path;
  std::optional<std::string> Skip;
  bool operator==(const FileRow&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FileRow& row) {
  return out << row.Id << " " << row.Path << " " << row.Skip.value_or("(content)");
}

// An index with two roots, and the views of it that the tests compare.
struct Store {
  Store() : writer_(IndexWriter::Open(temp_ / "index.db")) {
    // Both roots share this one volume.
    const int64_t volume = writer_.EnsureVolume({"", "volume", ""});
    root_ = writer_.BeginRoot(temp_ / "root", volume);
    other_root_ = writer_.BeginRoot(temp_ / "other", volume);
  }

  // A path beneath the root: At("A", "x.txt").
  template <typename... Names>
  std::string At(const Names&... names) {
    std::string path = temp_ / "root";
    ((path = PathUtil::Join(path, names)), ...);
    return path;
  }

  // Size 10 and mtime 20 are fixed here, and they reappear in the expected file states and
  // entries.
  int64_t Content(const std::string& path, std::string_view text, uint64_t frn = 1) {
    writer_.UpsertFile(root_, path, FileId(frn, 0), 10, 20, text, kStamp);
    // Dereferences at once, since the upsert just made the row.
    return *Id(path);
  }
  int64_t NameOnly(const std::string& path, uint64_t frn = 1) {
    writer_.UpsertNameOnly(root_, path, FileId(frn, 0), 10, 20, SkipReason::Binary, kStamp);
    return *Id(path);
  }

  std::optional<int64_t> Id(const std::string& path) {
    auto select = writer_.Command("select id from files where path_key = $k");
    select.Bind("$k", PathKey::Of(path));
    // No row for the key gives nullopt, which the content-rows test uses to tell whether a file
    // was stored.
    if (!select.Step()) return std::nullopt;
    return select.Int64(0);
  }

  // The files rows of a root by path; each row's key must be the key of its path.
  std::vector<FileRow> Files(int64_t root) {
    auto select = writer_.Command(
        "select id, path, path_key, skip from files where root_id = $r order by path");
    select.Bind("$r", root);
    std::vector<FileRow> rows;
    while (select.Step()) {
      rows.push_back({select.Int64(0), select.Text(1), std::nullopt});
      if (!select.IsNull(3)) rows.back().Skip = select.Text(3);
      // Moves must recompute keys; a row whose path_key no longer matches its path fails here.
      EXPECT_EQ(select.Text(2), PathKey::Of(select.Text(1)));
    }
    return rows;
  }
  std::vector<std::string> Dirs() {
    auto select = writer_.Command("select path, path_key from dirs order by path");
    std::vector<std::string> paths;
    while (select.Step()) {
      paths.push_back(select.Text(0));
      EXPECT_EQ(select.Text(1), PathKey::Of(select.Text(0)));
    }
    return paths;
  }

  // The content rows whose text holds the phrase.
  std::vector<int64_t> Matching(const std::string& phrase) {
    auto select =
        writer_.Command("select rowid from content where content match $q order by rowid");
    // The quotes make FTS5 treat the whole text as one phrase.
    select.Bind("$q", "\"" + phrase + "\"");
    std::vector<int64_t> ids;
    while (select.Step()) ids.push_back(select.Int64(0));
    return ids;
  }

  // An empty list means no breach; the label names the step after which a breach appeared.
  void ExpectInvariant(const std::string& after) {
    EXPECT_EQ(ContentInvariantBreaches(writer_), std::vector<std::string>()) << "after " << after;
  }

  TempFolder temp_;
  IndexWriter writer_;
  int64_t root_ = 0;
  int64_t other_root_ = 0;
};

// Tests in this fixture share one Store for the whole test.
class IndexWriterFilesTest : public ::testing::Test, public Store {};

// Every operation against every stored state of one file: no row, a row with
// content, a name-only row. A file of another root stands beside it and must
// come through every operation untouched.
TEST(ContentRowsTest, FollowEveryOperationFromEveryStoredState) {
  // A file starts with no row, a row with content, or a name-only row. After an operation it has
  // new content, is name-only, keeps its row and content (perhaps at a new path), or is gone.
  enum class Before { NoRow, WithContent, NameOnly };
  enum class After { WithNewContent, NameOnly, Unchanged, Removed };
  struct Operation {
    const char* name;
    // Runs the operation on the file row `id` (an id nobody holds when there
    // is no row) stored at `path`; gives the path at which the file is then.
    std::function<std::string(Store&, int64_t id, const std::string& path)> run;
    After after;
  };
  // Eight operations against three starting states give 24 cases, each on its own Store.
  const Operation operations[] = {
      {"UpsertFile",
       [](auto& t, int64_t, const std::string& path) {
         t.writer_.UpsertFile(t.root_, path, FileId(2, 0), 30, 40, "bravo replaced", kLaterStamp);
         return path;
       },
       After::WithNewContent},
      {"UpsertNameOnly",
       [](auto& t, int64_t, const std::string& path) {
         t.writer_.UpsertNameOnly(t.root_, path, std::nullopt, 30, 40, SkipReason::LongLines,
                                  kLaterStamp);
         return path;
       },
       After::NameOnly},
      {"TouchFile",
       [](auto& t, int64_t, const std::string& path) {
         t.writer_.TouchFile(PathKey::Of(path), t.root_, kLaterStamp);
         return path;
       },
       After::Unchanged},
      {"MoveFile",
       [](auto& t, int64_t id, const std::string&) {
         std::string moved = t.At("D", "moved.txt");
         t.writer_.MoveFile(id, moved, t.root_);
         return moved;
       },
       After::Unchanged},
      {"MoveTree",
       [](auto& t, int64_t, const std::string&) {
         t.writer_.MoveTree(t.At("D"), t.At("E"), t.root_);
         return t.At("E", "f.txt");
       },
       After::Unchanged},
      {"RemoveFile",
       [](auto& t, int64_t id, const std::string& path) {
         t.writer_.RemoveFile(id);
         return path;
       },
       After::Removed},
      {"RemoveTree",
       [](auto& t, int64_t, const std::string& path) {
         t.writer_.RemoveTree(PathKey::Of(t.At("D")));
         return path;
       },
       After::Removed},
      {"SweepRoot",
       [](auto& t, int64_t, const std::string& path) {
         // The sweep counts 1 only when the file had a row; the folder D, swept too, is not
         // counted.
         EXPECT_EQ(t.writer_.SweepRoot(t.root_, kLaterStamp), t.Id(path) ? 1 : 0);
         return path;
       },
       After::Removed},
  };

  for (const Operation& operation : operations) {
    for (Before before : {Before::NoRow, Before::WithContent, Before::NameOnly}) {
      const std::string label =
          std::string(operation.name) + " from state " + std::to_string(static_cast<int>(before));
      SCOPED_TRACE(label);
      Store t;  // a fresh index for each case
      const std::string path = t.At("D", "f.txt");
      t.writer_.UpsertDirectory(t.root_, t.At("D"), FileId(9, 0), kStamp);
      // The other root's file is stored first, so any operation that strays outside its root shows
      // as a changed beside.
      t.writer_.UpsertFile(t.other_root_, PathUtil::Join(t.temp_ / "other", "g.txt"), FileId(3, 0),
                           1, 1, "golf beside", kStamp);
      const std::vector<FileRow> beside = t.Files(t.other_root_);
      const std::vector<int64_t> beside_content = t.Matching("golf beside");

      std::optional<int64_t> id;
      if (before == Before::WithContent) id = t.Content(path, "alpha original");
      if (before == Before::NameOnly) id = t.NameOnly(path);
      const std::vector<FileRow> stored = t.Files(t.root_);
      t.ExpectInvariant(label + " (set-up)");

      // With no row, 999 is passed as an id no row has, so MoveFile and RemoveFile find nothing to
      // change.
      const std::string now_at = operation.run(t, id.value_or(999), path);
      t.ExpectInvariant(label);

      std::vector<FileRow> expected;
      std::vector<int64_t> matching_old, matching_new;
      switch (operation.after) {
        case After::WithNewContent:
          // An upsert keeps an existing row's id; from no row it takes the id the write created,
          // and the old content alpha original no longer matches.
          expected = {{id.value_or(t.Id(path).value_or(0)), path, std::nullopt}};
          matching_new = {expected[0].Id};
          break;
        case After::NameOnly:
          // long-lines is the stored text of SkipReason::LongLines.
          expected = {{id.value_or(t.Id(path).value_or(0)), path, "long-lines"}};
          break;
        case After::Unchanged:
          // Rows kept by these operations keep their id and skip reason and only change path; from
          // no row nothing is expected.
          for (const FileRow& row : stored) expected.push_back({row.Id, now_at, row.Skip});
          // Only a file that had content keeps matching alpha original.
          if (before == Before::WithContent) matching_old = {*id};
          break;
        case After::Removed: break;
      }
      EXPECT_EQ(t.Files(t.root_), expected);
      EXPECT_EQ(t.Matching("alpha original"), matching_old);
      EXPECT_EQ(t.Matching("bravo replaced"), matching_new);
      EXPECT_EQ(t.Files(t.other_root_), beside);
      EXPECT_EQ(t.Matching("golf beside"), beside_content);
    }
  }
}

TEST_F(IndexWriterFilesTest, TreeMovesAndRemovalsKeepToTheirSubtreeAndCarryIdsAndContent) {
  // Two siblings whose names share a prefix (A and A2), a folder beneath A,
  // and a folder B that is the target of some moves.
  auto build = [&] {
    // Every folder is given file id 7 and sub id 8; only paths and keys matter for these moves.
    std::map<std::string, int64_t> ids;
    for (const char* folder : {"A", "A2", "B"})
      writer_.UpsertDirectory(root_, At(folder), FileId(7, 0), kStamp);
    writer_.UpsertDirectory(root_, At("A", "sub"), FileId(8, 0), kStamp);
    ids["A/x"] = Content(At("A", "x.txt"), "xray one", 1);
    ids["A/sub/y"] = NameOnly(At("A", "sub", "y.txt"), 2);
    ids["A2/z"] = Content(At("A2", "z.txt"), "zulu two", 3);
    ids["B/old"] = Content(At("B", "old.txt"), "bravo old", 4);
    return ids;
  };
  struct Expected {
    const char* name;
    std::function<void()> run;
    // (path, the original row it must be, whether it has content)
    std::vector<std::tuple<std::string, std::string, bool>> files;
    std::vector<std::string> dirs;
  };
  const std::vector<Expected> cases = {
      {"move A onto B",
       [&] { writer_.MoveTree(At("A"), At("B"), root_); },
       {{At("A2", "z.txt"), "A2/z", true},
        {At("B", "sub", "y.txt"), "A/sub/y", false},
        {At("B", "x.txt"), "A/x", true}},
       {At("A2"), At("B"), At("B", "sub")}},
      {"move A2 onto A",
       [&] { writer_.MoveTree(At("A2"), At("A"), root_); },
       {{At("A", "z.txt"), "A2/z", true}, {At("B", "old.txt"), "B/old", true}},
       {At("A"), At("B")}},
      {"move A onto A2",
       [&] { writer_.MoveTree(At("A"), At("A2"), root_); },
       {{At("A2", "sub", "y.txt"), "A/sub/y", false},
        {At("A2", "x.txt"), "A/x", true},
        {At("B", "old.txt"), "B/old", true}},
       {At("A2"), At("A2", "sub"), At("B")}},
      // Where names keep case this is a real rename; where they ignore it the
      // key stays and only the spelling changes. Either way the rows follow.
      {"rename A to a",
       [&] { writer_.MoveTree(At("A"), At("a"), root_); },
       {{At("A2", "z.txt"), "A2/z", true},
        {At("B", "old.txt"), "B/old", true},
        {At("a", "sub", "y.txt"), "A/sub/y", false},
        {At("a", "x.txt"), "A/x", true}},
       {At("A2"), At("B"), At("a"), At("a", "sub")}},
      {"remove A",
       [&] { EXPECT_EQ(writer_.RemoveTree(PathKey::Of(At("A"))), 2); },
       {{At("A2", "z.txt"), "A2/z", true}, {At("B", "old.txt"), "B/old", true}},
       {At("A2"), At("B")}},
      {"remove one file",
       [&] { EXPECT_EQ(writer_.RemoveTree(PathKey::Of(At("A", "x.txt"))), 1); },
       {{At("A", "sub", "y.txt"), "A/sub/y", false},
        {At("A2", "z.txt"), "A2/z", true},
        {At("B", "old.txt"), "B/old", true}},
       {At("A"), At("A", "sub"), At("A2"), At("B")}},
      {"move a file onto another",
       [&] { writer_.MoveFile(*Id(At("A", "x.txt")), At("B", "old.txt"), root_); },
       {{At("A", "sub", "y.txt"), "A/sub/y", false},
        {At("A2", "z.txt"), "A2/z", true},
        {At("B", "old.txt"), "A/x", true}},
       {At("A"), At("A", "sub"), At("A2"), At("B")}},
      {"rename a file in letter case",
       [&] { writer_.MoveFile(*Id(At("A", "x.txt")), At("A", "X.txt"), root_); },
       {{At("A", "X.txt"), "A/x", true},
        {At("A", "sub", "y.txt"), "A/sub/y", false},
        {At("A2", "z.txt"), "A2/z", true},
        {At("B", "old.txt"), "B/old", true}},
       {At("A"), At("A", "sub"), At("A2"), At("B")}},
  };
  const std::map<std::string, std::string> texts = {
      {"A/x", "xray one"}, {"A2/z", "zulu two"}, {"B/old", "bravo old"}};

  for (const Expected& c : cases) {
    SCOPED_TRACE(c.name);
    // Content rows go with their files rows. Ids keep rising across cases, so each case looks them
    // up in the map that build returns.
    writer_.Command("delete from content").Run();
    writer_.Command("delete from files").Run();
    writer_.Command("delete from dirs").Run();
    const std::map<std::string, int64_t> ids = build();
    c.run();
    ExpectInvariant(c.name);

    std::vector<FileRow> expected;
    std::map<std::string, std::vector<int64_t>> expected_matches;
    // Every text starts out expected to match nothing, so a text whose file was dropped or
    // replaced is checked to be absent.
    for (const auto& [text_of, _] : texts) expected_matches[texts.at(text_of)] = {};
    for (const auto& [path, original, has_content] : c.files) {
      expected.push_back({ids.at(original), path,
                          has_content ? std::nullopt : std::optional<std::string>("binary")});
      if (has_content) expected_matches[texts.at(original)] = {ids.at(original)};
    }
    std::sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.Path < b.Path; });
    EXPECT_EQ(Files(root_), expected);
    std::vector<std::string> dirs = c.dirs;  // in SQLite's order, which depends on the separator
    std::sort(dirs.begin(), dirs.end());
    EXPECT_EQ(Dirs(), dirs);
    for (const auto& [text, matching] : expected_matches)
      EXPECT_EQ(Matching(text), matching) << text;
  }
}

TEST_F(IndexWriterFilesTest, UpsertsKeepTheRowAndReplaceItsValues) {
  const int64_t id = Content(At("f.txt"), "alpha first");
  // The row keeps its id, and the old text no longer matches.
  EXPECT_EQ(writer_.UpsertFile(root_, At("f.txt"), FileId(1, 0), 1, 2, "bravo second", kStamp), 1);
  EXPECT_EQ(Id(At("f.txt")), id);
  EXPECT_EQ(Matching("alpha first"), std::vector<int64_t>());
  EXPECT_EQ(Matching("bravo second"), std::vector<int64_t>{id});

  // Another letter case is the same file only where names ignore case.
  writer_.UpsertFile(root_, At("F.TXT"), FileId(1, 0), 1, 2, "charlie third", kStamp);
  // With case-sensitive names F.TXT is a new row, id + 1; otherwise the same row takes the new
  // spelling and the content charlie third.
  const std::vector<FileRow> expected_rows =
      PathUtil::CaseSensitiveNames ? std::vector<FileRow>{{id + 1, At("F.TXT"), std::nullopt},
                                                          {id, At("f.txt"), std::nullopt}}
                                   : std::vector<FileRow>{{id, At("F.TXT"), std::nullopt}};
  EXPECT_EQ(Files(root_), expected_rows);
  ExpectInvariant("a write in another letter case");

  // A name-only write without a file id clears the stored one; the next
  // content write sets skip back to NULL.
  writer_.UpsertNameOnly(root_, At("f.txt"), std::nullopt, 5, 6, SkipReason::LongLines, kStamp);
  // A name-only write without a file id leaves frn null and records long-lines.
  auto frn = writer_.Command("select frn is null, skip from files where id = $id");
  frn.Bind("$id", id);
  ASSERT_TRUE(frn.Step());
  EXPECT_EQ(frn.Int64(0), 1);
  EXPECT_EQ(frn.Text(1), "long-lines");
  // Writing content again restores a content row under the same id.
  writer_.UpsertFile(root_, At("f.txt"), FileId(1, 0), 1, 2, "delta fourth", kStamp);
  EXPECT_EQ(Matching("delta fourth"), std::vector<int64_t>{id});
  ExpectInvariant("name only and back");
}

// Content writes wait until another statement or the commit needs them;
// a run of writes with nothing read in between must end as if each had been
// written at once, also when a file is rewritten or loses its content.
TEST_F(IndexWriterFilesTest, ARunOfWritesEndsAsIfEachHadBeenWrittenAtOnce) {
  // a.txt is written three times, and b.txt loses its content to a name-only write before the
  // commit. Only the last content of each file may match afterwards.
  writer_.UpsertFile(root_, At("a.txt"), FileId(1, 0), 1, 1, "alpha first", kStamp);
  writer_.UpsertFile(root_, At("b.txt"), FileId(2, 0), 1, 1, "bravo first", kStamp);
  writer_.UpsertFile(root_, At("a.txt"), FileId(1, 0), 2, 2, "alpha second", kStamp);
  writer_.UpsertNameOnly(root_, At("b.txt"), std::nullopt, 2, 2, SkipReason::Binary, kStamp);
  writer_.UpsertFile(root_, At("c.txt"), FileId(3, 0), 1, 1, "charlie first", kStamp);
  writer_.UpsertFile(root_, At("a.txt"), FileId(1, 0), 3, 3, "alpha third", kStamp);
  writer_.Commit();

  const std::pair<const char*, std::vector<int64_t>> expected[] = {
      {"alpha first", {}},
      {"alpha second", {}},
      {"alpha third", {*Id(At("a.txt"))}},
      {"bravo first", {}},
      {"charlie first", {*Id(At("c.txt"))}}};
  for (const auto& [text, ids] : expected) EXPECT_EQ(Matching(text), ids) << text;
  ExpectInvariant("a run of writes");
}

TEST_F(IndexWriterFilesTest, WritesBeginATransactionAndLeaveItOpen) {
  EXPECT_FALSE(writer_.InTransaction());
  writer_.UpsertDirectory(root_, At("D"), FileId(1, 0), kStamp);
  EXPECT_TRUE(writer_.InTransaction());
  writer_.Commit();
  // Even a write that changes no row begins a transaction after the commit.
  writer_.TouchFile(PathKey::Of(At("nothing.txt")), root_, kStamp);  // a key not stored: no change
  EXPECT_TRUE(writer_.InTransaction());
  EXPECT_EQ(Files(root_), std::vector<FileRow>());
}

TEST_F(IndexWriterFilesTest, SweepDeletesOnlyTheRootsRowsOfOtherRuns) {
  Content(At("kept.txt"), "kept text");
  Content(At("gone.txt"), "gone text");
  NameOnly(At("gone.bin"), 2);
  writer_.UpsertDirectory(root_, At("gone"), FileId(3, 0), kStamp);
  writer_.UpsertFile(other_root_, PathUtil::Join(temp_ / "other", "o.txt"), FileId(4, 0), 1, 1,
                     "other text", kStamp);

  // Every row was written at kStamp, so a sweep at kStamp deletes none.
  EXPECT_EQ(writer_.SweepRoot(root_, kStamp), 0);  // a walk that saw every row
  writer_.TouchFile(PathKey::Of(At("kept.txt")), root_, kLaterStamp);
  // kept.txt now carries kLaterStamp. gone.txt and gone.bin are deleted and counted, giving 2,
  // while the gone folder is deleted without being counted; the other root is not touched.
  EXPECT_EQ(writer_.SweepRoot(root_, kLaterStamp), 2);
  EXPECT_EQ(Files(root_).size(), 1u);
  EXPECT_EQ(Files(other_root_).size(), 1u);
  EXPECT_EQ(Dirs(), std::vector<std::string>());
  EXPECT_EQ(Matching("other text").size(), 1u);
  ExpectInvariant("the sweep");
}

TEST_F(IndexWriterFilesTest, LoadsStatesEntriesAndCurrentPaths) {
  const int64_t with_content = Content(At("a.txt"), "alpha", 11);
  const int64_t name_only = NameOnly(At("b.bin"), 12);
  writer_.UpsertNameOnly(root_, At("c.bin"), std::nullopt, 3, 4, SkipReason::TooLarge, kStamp);
  writer_.UpsertDirectory(root_, At("D"), FileId(13, 1), kStamp);
  writer_.UpsertFile(other_root_, PathUtil::Join(temp_ / "other", "o.txt"), FileId(14, 0), 1, 1,
                     "other", kStamp);

  const IndexWriter::FileStates states = writer_.LoadFileStates(root_);
  // Keys map to size, mtime, skip reason and a flag that is true for the two files written with a
  // file id and false for c.bin written without one.
  const IndexWriter::FileStates expected_states = {
      {PathKey::Of(At("a.txt")), {10, 20, std::nullopt, true}},
      {PathKey::Of(At("b.bin")), {10, 20, SkipReason::Binary, true}},
      {PathKey::Of(At("c.bin")), {3, 4, SkipReason::TooLarge, false}},
  };
  EXPECT_EQ(states, expected_states);

  const int64_t ids[] = {root_};
  auto [files, dirs] = writer_.LoadEntriesByFrn(ids);
  // c.bin has no file id, so it is absent from the map. Folders have their own map, with size and
  // mtime of 0.
  const IndexWriter::EntriesByFileId expected_files = {
      {FileId(11, 0),
       {with_content, root_, At("a.txt"), PathKey::Of(At("a.txt")), 10, 20, std::nullopt}},
      {FileId(12, 0),
       {name_only, root_, At("b.bin"), PathKey::Of(At("b.bin")), 10, 20, SkipReason::Binary}},
  };
  EXPECT_EQ(files, expected_files);
  ASSERT_EQ(dirs.size(), 1u);
  EXPECT_EQ(dirs.at(FileId(13, 1)), (IndexedEntry{dirs.at(FileId(13, 1)).Id, root_, At("D"),
                                                  PathKey::Of(At("D")), 0, 0, std::nullopt}));
  auto [no_files, no_dirs] = writer_.LoadEntriesByFrn({});
  EXPECT_TRUE(no_files.empty() && no_dirs.empty());

  const int64_t dir_id = dirs.at(FileId(13, 1)).Id;
  EXPECT_EQ(writer_.CurrentPath(false, with_content, FileId(11, 0)), At("a.txt"));
  EXPECT_EQ(writer_.CurrentPath(true, dir_id, FileId(13, 1)), At("D"));
  // CurrentPath gives a path only when the row with that id is of the asked kind and still holds
  // the given file id.
  EXPECT_EQ(writer_.CurrentPath(false, with_content, FileId(99, 0)),
            std::nullopt);  // another file now
  EXPECT_EQ(writer_.CurrentPath(true, with_content, FileId(11, 0)), std::nullopt);  // not a folder
  writer_.RemoveFile(with_content);
  EXPECT_EQ(writer_.CurrentPath(false, with_content, FileId(11, 0)), std::nullopt);  // gone

  // A stored identifier that is not 16 bytes fails as FileId::FromBytes does.
  writer_.Command("update files set frn = x'0102' where id = $id").Bind("$id", name_only).Run();
  // frn is set to 2 bytes, so loading entries throws invalid_argument, naming the length it got.
  try {
    writer_.LoadEntriesByFrn(ids);
    ADD_FAILURE() << "a short file id was read";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "a file id is 16 bytes, got 2");
  }
}

// The checker the tests above rely on sees each kind of breach.
TEST_F(IndexWriterFilesTest, InvariantCheckerSeesEveryKindOfBreach) {
  const int64_t lost_file = Content(At("a.txt"), "alpha");
  const int64_t name_only = NameOnly(At("b.bin"));
  const int64_t no_content = Content(At("c.txt"), "charlie");
  writer_.Command("delete from files where id = $id").Bind("$id", lost_file).Run();
  writer_.Command("insert into content (rowid, body) values ($id, 'bravo')")
      .Bind("$id", name_only)
      .Run();
  writer_.Command("delete from content where rowid = $id").Bind("$id", no_content).Run();
  // Three breaches are built: c.txt loses its content row, a.txt's files row is deleted under its
  // content row, and the name-only b.bin is given a content row.
  const std::vector<std::string> expected = {
      "files row without content row: " + std::to_string(no_content),
      "content row without a files row with content: " + std::to_string(lost_file),
      "content row without a files row with content: " + std::to_string(name_only),
  };
  EXPECT_EQ(ContentInvariantBreaches(writer_), expected);
}

}  // namespace
}  // namespace Kest::Core::Storage
