/*
 * Tests IndexWriter's handling of volumes, roots, journal positions and index upkeep against a
 * fresh SQLite database in a temporary folder. The fixture opens one writer per test on index.db
 * in that folder. Its helpers build paths under the folder, count rows through the writer's own
 * connection, and find a root among ListRoots. Tests mix writer calls with raw SQL through Command
 * to see the stored rows. Several call Dispose and reopen the database, so they check only what
 * was committed, while ContentInvariantBreaches checks that the content index still agrees with
 * the file rows after merges and removals.
 */
#include <gtest/gtest.h>

#include <limits>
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
using Windows::JournalPosition;
using Windows::PathUtil;
using Windows::VolumeInfo;

// Every upsert in these tests passes this same stamp, and no test compares it.
constexpr int64_t kStamp = 100;

// Only the guid path and file system name are set; EnsureVolume keys its rows on the guid path, so
// two calls with the same text give the same id.
VolumeInfo Volume(const std::string& guid_path) { return {"", guid_path, "NTFS"}; }

class IndexWriterRootsTest : public ::testing::Test {
 protected:
  IndexWriterRootsTest() : writer_(IndexWriter::Open(Database())) {}

  std::string Database() const { return temp_ / "index.db"; }

  // A path in the temporary folder: At("a", "b.txt").
  template <typename... Names>
  std::string At(const Names&... names) const {
    // The fold joins each name in turn onto the folder, so At("a", "b.txt") is Join(Join(folder,
    // "a"), "b.txt").
    std::string path = temp_.Path();
    ((path = PathUtil::Join(path, names)), ...);
    return path;
  }

  // The argument is spliced after "from", so it may carry a where clause, as in "files where
  // root_id = 3". The query runs on the writer's own connection and so sees rows not yet
  // committed.
  int64_t Count(const std::string& table) {
    auto count = writer_.Command("select count(*) from " + table);
    count.Step();
    return count.Int64(0);
  }

  // A linear scan of ListRoots that returns nullopt when no root has the id. Most callers
  // dereference the result at once, so they assume the root exists.
  std::optional<RootRecord> Root(int64_t id) {
    for (const RootRecord& root : writer_.ListRoots()) {
      if (root.Id == id) return root;
    }
    return std::nullopt;
  }

  // temp_ must stay declared before writer_: members are built in declaration order, so Database()
  // in the constructor reads an existing folder, and writer_ is destroyed before the folder is.
  TempFolder temp_;
  IndexWriter writer_;
};

TEST_F(IndexWriterRootsTest, EnsureVolumeGivesOneRowPerGuidPathAndKeepsIt) {
  // Storing a journal position here shows that a later EnsureVolume for the same guid path keeps
  // the row as it is rather than resetting it.
  const int64_t first = writer_.EnsureVolume(Volume("\\\\?\\Volume{1}\\"));
  writer_.StoreJournalPosition(first, 7, 8);
  EXPECT_EQ(writer_.EnsureVolume(Volume("\\\\?\\Volume{1}\\")), first);
  const int64_t second = writer_.EnsureVolume(Volume("\\\\?\\Volume{2}\\"));
  EXPECT_NE(second, first);
  const std::vector<VolumeRecord> expected = {
      {first, "\\\\?\\Volume{1}\\", 7, 8},
      {second, "\\\\?\\Volume{2}\\", std::nullopt, std::nullopt}};
  EXPECT_EQ(writer_.ListVolumes(), expected);
}

TEST_F(IndexWriterRootsTest, BeginRootAgainKeepsTheFirstRegistrationAndIndexesAnew) {
  const int64_t volume = writer_.EnsureVolume(Volume("v"));
  const std::string path = temp_ / "Proj";
  const int64_t id = writer_.BeginRoot(path, volume);
  writer_.MarkRootReady(id);
  const RootRecord ready = *Root(id);
  EXPECT_TRUE(ready.IsReady);
  EXPECT_TRUE(ready.UpdatedAt.has_value());
  EXPECT_EQ(ready.Path, path);
  EXPECT_EQ(ready.PathKey, PathKey::Of(path));

  // With a trailing separator it is the same folder; in another letter case
  // only where names ignore case.
  EXPECT_EQ(writer_.BeginRoot(path + PathUtil::Separator, volume), id);
  // The same folder in upper case maps to the existing id only where PathUtil reports that names
  // ignore case. Elsewhere it gets a new row, which is why the roots count below is 2 there.
  const std::string other_case = temp_ / "PROJ";
  EXPECT_EQ(writer_.BeginRoot(other_case + PathUtil::Separator, volume) == id,
            !PathUtil::CaseSensitiveNames);

  RootRecord expected = ready;
  expected.IsReady = false;  // 'indexing' again; path, added_at, updated_at kept
  EXPECT_EQ(Root(id), expected);
  EXPECT_EQ(Count("roots"), PathUtil::CaseSensitiveNames ? 2 : 1);
}

TEST_F(IndexWriterRootsTest, BeginRootOfAFileSystemRootKeepsItsSeparator) {
  // The leading part of the temp path that RootLength reports, such as a drive root, which the
  // assert requires to end in the separator.
  const std::string root = temp_.Path().substr(0, PathUtil::RootLength(temp_.Path()));
  ASSERT_EQ(root.back(), PathUtil::Separator);
  const int64_t id = writer_.BeginRoot(root, writer_.EnsureVolume(Volume("v")));
  EXPECT_EQ(Root(id)->Path, root);
  EXPECT_EQ(Root(id)->PathKey, PathKey::Of(root));
  EXPECT_EQ(Root(id)->PathKey.back(), PathUtil::Separator);
}

TEST_F(IndexWriterRootsTest, RootAndVolumeOperationsJoinATransactionOrTakeEffectAtOnce) {
  // The volume and the first root are made before any transaction, so they take effect at once.
  const int64_t volume = writer_.EnsureVolume(Volume("outside"));
  const int64_t outside = writer_.BeginRoot(temp_ / "outside", volume);
  // From here on the inside volume, the inside root and the readiness of the outside root all join
  // one open transaction.
  writer_.EnsureTransaction();
  writer_.EnsureVolume(Volume("inside"));
  writer_.BeginRoot(temp_ / "inside", volume);
  writer_.MarkRootReady(outside);
  EXPECT_TRUE(writer_.InTransaction());
  EXPECT_EQ(writer_.ListRoots().size(), 2u);  // sees its own uncommitted rows
  // Dispose without Commit drops that transaction, so the reopened writer sees one volume and one
  // root that is still not ready.
  writer_.Dispose();

  auto reopened = IndexWriter::Open(Database());
  const std::vector<RootRecord> roots = reopened.ListRoots();
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0].Path, temp_ / "outside");
  EXPECT_FALSE(roots[0].IsReady);
  EXPECT_EQ(reopened.ListVolumes().size(), 1u);
}

TEST_F(IndexWriterRootsTest, MergeRootsMovesFilesAndFoldersAndKeepsContent) {
  const int64_t volume = writer_.EnsureVolume(Volume("v"));
  const int64_t parent = writer_.BeginRoot(temp_ / "p", volume);
  const int64_t child1 = writer_.BeginRoot(At("p", "c1"), volume);
  const int64_t child2 = writer_.BeginRoot(At("p", "c2"), volume);
  writer_.UpsertFile(child1, At("p", "c1", "a.txt"), FileId(1, 0), 1, 1, "alpha", kStamp);
  writer_.UpsertNameOnly(child2, At("p", "c2", "b.bin"), FileId(2, 0), 1, 1, SkipReason::Binary,
                         kStamp);
  writer_.UpsertDirectory(child2, At("p", "c2", "d"), FileId(3, 0), kStamp);
  writer_.Commit();

  // An empty list of children leaves all three roots in place.
  writer_.MergeRoots(parent, {});
  EXPECT_EQ(Count("roots"), 3);
  const int64_t children[] = {child1, child2};
  writer_.MergeRoots(parent, children);
  EXPECT_FALSE(writer_.InTransaction());
  EXPECT_EQ(Count("roots"), 1);
  // The two files are the text file from child1 and the name-only file from child2, and the one
  // folder is d from child2.
  EXPECT_EQ(Count("files where root_id = " + std::to_string(parent)), 2);
  EXPECT_EQ(Count("dirs where root_id = " + std::to_string(parent)), 1);
  EXPECT_EQ(Count("content where content match '\"alpha\"'"), 1);
  EXPECT_EQ(ContentInvariantBreaches(writer_), std::vector<std::string>());
}

TEST_F(IndexWriterRootsTest, RemoveRootCountsContentRowsAndDropsAVolumeNoLongerUsed) {
  const int64_t shared = writer_.EnsureVolume(Volume("shared"));
  const int64_t alone = writer_.EnsureVolume(Volume("alone"));
  const int64_t first = writer_.BeginRoot(temp_ / "first", shared);
  const int64_t second = writer_.BeginRoot(temp_ / "second", shared);
  const int64_t third = writer_.BeginRoot(temp_ / "third", alone);
  writer_.UpsertFile(first, At("first", "a.txt"), FileId(1, 0), 1, 1, "alpha", kStamp);
  writer_.UpsertFile(first, At("first", "b.txt"), FileId(2, 0), 1, 1, "bravo", kStamp);
  writer_.UpsertNameOnly(first, At("first", "c.bin"), FileId(3, 0), 1, 1, SkipReason::Binary,
                         kStamp);
  writer_.UpsertDirectory(first, At("first", "d"), FileId(4, 0), kStamp);
  writer_.UpsertFile(second, At("second", "e.txt"), FileId(5, 0), 1, 1, "echo", kStamp);
  writer_.Commit();

  // An unknown id removes nothing and returns 0, yet the call still leaves a transaction open.
  EXPECT_EQ(writer_.RemoveRoot(999), 0);
  EXPECT_TRUE(writer_.InTransaction());
  EXPECT_EQ(Count("volumes"), 2);

  EXPECT_EQ(writer_.RemoveRoot(first), 2);  // the name-only file and the folder go uncounted
  EXPECT_EQ(Count("files"), 1);
  EXPECT_EQ(Count("dirs"), 0);
  EXPECT_EQ(Count("volumes"), 2);  // the second root still uses it
  // The third root was the only user of the alone volume, so removing it drops that volume and
  // leaves shared as the only row.
  EXPECT_EQ(writer_.RemoveRoot(third), 0);
  const std::vector<VolumeRecord> volumes = writer_.ListVolumes();
  ASSERT_EQ(volumes.size(), 1u);
  EXPECT_EQ(volumes[0].Id, shared);
  EXPECT_EQ(writer_.CountFiles(), 1);
  EXPECT_EQ(ContentInvariantBreaches(writer_), std::vector<std::string>());
  // The merges held off during the deletes are FTS5's to make again.
  auto delete_merge = writer_.Command("select v from content_config where k = 'deletemerge'");
  ASSERT_TRUE(delete_merge.Step());
  EXPECT_EQ(delete_merge.Int64(0), -1);
}

TEST_F(IndexWriterRootsTest, RemovingTheRootThatHoldsAllTheContentEmptiesTheContentIndex) {
  const int64_t volume = writer_.EnsureVolume(Volume("v"));
  const int64_t only = writer_.BeginRoot(temp_ / "only", volume);
  writer_.UpsertFile(only, At("only", "a.txt"), FileId(1, 0), 1, 1, "alpha", kStamp);
  writer_.UpsertFile(only, At("only", "b.txt"), FileId(2, 0), 1, 1, "alphabet", kStamp);
  writer_.UpsertNameOnly(only, At("only", "c.bin"), FileId(3, 0), 1, 1, SkipReason::Binary, kStamp);
  writer_.Commit();

  // Only the two text files had content rows, so the name-only file is not counted.
  EXPECT_EQ(writer_.RemoveRoot(only), 2);
  writer_.Commit();
  EXPECT_EQ(Count("files"), 0);
  EXPECT_EQ(ContentInvariantBreaches(writer_), std::vector<std::string>());

  // The emptied index takes new content as before.
  const int64_t next = writer_.BeginRoot(temp_ / "next", writer_.EnsureVolume(Volume("v")));
  writer_.UpsertFile(next, At("next", "d.txt"), FileId(4, 0), 1, 1, "alpha beta", kStamp);
  writer_.Commit();
  std::vector<int64_t> matches;
  auto match = writer_.Command("select rowid from content where content match 'alpha'");
  while (match.Step()) matches.push_back(match.Int64(0));
  auto file = writer_.Command("select id from files");
  ASSERT_TRUE(file.Step());
  // "alphabet" is gone, and 'alpha' is not a prefix query, so the one match must be the new file.
  // Its content rowid must equal its files.id.
  EXPECT_EQ(matches, std::vector<int64_t>{file.Int64(0)});
  EXPECT_EQ(ContentInvariantBreaches(writer_), std::vector<std::string>());
}

TEST_F(IndexWriterRootsTest, NamesPendingAndReadiness) {
  const int64_t id = writer_.BeginRoot(temp_ / "r", writer_.EnsureVolume(Volume("v")));
  // Raw SQL sets the flag, since no writer call used here sets it.
  writer_.Command("update roots set names_pending = 1").Run();
  EXPECT_TRUE(Root(id)->NamesPending);
  // Clearing the flag leaves readiness and UpdatedAt untouched; only MarkRootReady sets them.
  writer_.ClearNamesPending(id);
  EXPECT_FALSE(Root(id)->NamesPending);
  EXPECT_FALSE(Root(id)->IsReady);
  EXPECT_FALSE(Root(id)->UpdatedAt.has_value());
  writer_.MarkRootReady(id);
  EXPECT_TRUE(Root(id)->IsReady);
  EXPECT_GE(*Root(id)->UpdatedAt, Root(id)->AddedAt);
}

TEST_F(IndexWriterRootsTest, RecordJournalPositionNeverMovesAnEarlierPositionForward) {
  constexpr uint64_t kJournal = 0xFFFF'0000'0000'0001;  // the high bit set: stored negative
  struct Case {
    const char* name;
    std::optional<uint64_t> stored_journal;
    std::optional<int64_t> stored_usn;
    std::optional<JournalPosition> given;
    std::optional<uint64_t> journal_after;
    std::optional<int64_t> usn_after;
  };
  // Traced rule: with no stored journal the given position is taken. With the same journal, a
  // given usn of 30 below a stored 40 replaces it, while 50 leaves 40, and a missing stored usn
  // stays missing. Another journal id or no position given changes nothing.
  const Case cases[] = {
      {"nothing recorded, a position", std::nullopt, std::nullopt, JournalPosition{kJournal, 50, 1},
       kJournal, 50},
      {"nothing recorded, none", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
       std::nullopt},
      {"same journal, later position", kJournal, 40, JournalPosition{kJournal, 50, 1}, kJournal,
       40},
      {"same journal, earlier position", kJournal, 40, JournalPosition{kJournal, 30, 1}, kJournal,
       30},
      {"same journal, no stored usn", kJournal, std::nullopt, JournalPosition{kJournal, 30, 1},
       kJournal, std::nullopt},
      {"another journal", kJournal, 40, JournalPosition{5, 30, 1}, kJournal, 40},
      {"a journal recorded, none given", kJournal, 40, std::nullopt, kJournal, 40},
  };
  // Each case makes its own volume named after the case and relies on ListVolumes listing the
  // newest volume last.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t volume = writer_.EnsureVolume(Volume(c.name));
    writer_.StoreJournalPosition(volume, c.stored_journal, c.stored_usn);
    writer_.RecordJournalPosition(volume, c.given);
    const VolumeRecord expected{volume, c.name, c.journal_after, c.usn_after};
    EXPECT_EQ(writer_.ListVolumes().back(), expected);
  }
}

TEST_F(IndexWriterRootsTest, JournalIdsKeepAllSixtyFourBits) {
  const int64_t volume = writer_.EnsureVolume(Volume("v"));
  // The all-ones 64-bit id has the same bits as int64 -1, which is the raw value read back below.
  writer_.StoreJournalPosition(volume, std::numeric_limits<uint64_t>::max(), -2);
  auto raw = writer_.Command("select journal_id from volumes");
  ASSERT_TRUE(raw.Step());
  EXPECT_EQ(raw.Int64(0), -1);
  EXPECT_EQ(writer_.ListVolumes()[0].JournalId, std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(writer_.ListVolumes()[0].LastUsn, -2);

  // Passing nullopt for both clears the stored position rather than leaving it.
  writer_.StoreJournalPosition(volume, std::nullopt, std::nullopt);
  EXPECT_EQ(writer_.ListVolumes()[0], (VolumeRecord{volume, "v", std::nullopt, std::nullopt}));
}

TEST_F(IndexWriterRootsTest, OptimizeAndCompactCommitFirstAndRunOutsideATransaction) {
  const int64_t root = writer_.BeginRoot(temp_ / "r", writer_.EnsureVolume(Volume("v")));
  // Twenty separate commits leave twenty segments for Optimize to merge.
  for (int i = 0; i < 20; ++i) {
    writer_.UpsertFile(root, At("r", "f" + std::to_string(i)), FileId(i, 0), 1, 1,
                       "text number " + std::to_string(i), kStamp);
    writer_.Commit();  // one index segment each
  }
  writer_.UpsertFile(root, At("r", "last"), FileId(99, 0), 1, 1, "the last one", kStamp);
  ASSERT_TRUE(writer_.InTransaction());
  // The "last" row is still uncommitted here, so Optimize must commit it before it merges the
  // segments.
  writer_.Optimize();
  EXPECT_FALSE(writer_.InTransaction());
  EXPECT_EQ(Count("content_data where id > 10"), 1);  // one segment left, of one leaf page

  writer_.UpsertFile(root, At("r", "after"), FileId(100, 0), 1, 1, "after compact", kStamp);
  writer_.Compact();
  EXPECT_FALSE(writer_.InTransaction());
  // An empty write-ahead log file shows that Compact left no frames in it.
  EXPECT_EQ(Testing::ReadBytes(Database() + "-wal").size(), 0u);
  writer_.Dispose();

  auto reopened = IndexWriter::Open(Database());
  // The count is 22: twenty numbered files plus "last" and "after", so Compact committed the
  // "after" row as well.
  EXPECT_EQ(reopened.CountFiles(), 22);
  EXPECT_EQ(ContentInvariantBreaches(reopened), std::vector<std::string>());
}

}  // namespace
}  // namespace Kest::Core::Storage
