// Updates of real trees. No volume here keeps a change journal (the
// journal step has its own tests against a simulated one), so every volume
// is rescanned; the reason says why.

#include "core/update/update_operation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/errors.h"
#include "core/roots/add_operation.h"
#include "core/storage/index_writer.h"
#include "core/text/path_text.h"
#include "support/content_invariant.h"
#include "support/file_tree.h"
#include "support/index_snapshot.h"
#include "support/temp_folder.h"
#include "windows/path_util.h"
#include "windows/volume_info.h"

namespace Kest::Core::Update {
namespace {

namespace fs = std::filesystem;
using Indexing::IndexingOptions;
using Storage::IndexWriter;
using Testing::FileTree;
using Testing::Snapshot;
using Testing::TempFolder;

// Fixture giving each test a fresh index folder, a scratch file tree and a writer on index.db in
// that folder. index_ is declared before writer_, so it is built first and its folder exists when
// the constructor opens the database there; reordering these fields would break that.
class UpdateOperationTest : public testing::Test {
 protected:
  UpdateOperationTest() : writer_(IndexWriter::Open(index_ / "index.db")) {}

  // Indexes one root through AddOperation with default options, as the program itself would. The
  // ASSERT_EQ inside this void helper ends only the helper on failure, not the calling test.
  void Add(IndexWriter& writer, const std::string& path) {
    Indexing::IndexProgress progress;
    Roots::AddOperation add(writer, IndexingOptions::Default(), progress);
    ASSERT_EQ(add.Add(path, {}).Status, Roots::AddStatus::Indexed);
  }
  // Each run gets a new progress object kept in progress_, so a test can read the counts of the
  // last run after Run returns. rescan forces a rescan; the token lets a test cancel the run.
  std::vector<VolumeUpdateResult> Update(bool rescan = false, std::stop_token token = {}) {
    progress_ = std::make_unique<Indexing::IndexProgress>();
    UpdateOperation update(writer_, IndexingOptions::Default(), *progress_);
    return update.Run(rescan, token);
  }
  // Rebuilds the index from nothing in a throwaway database by adding every root the test's index
  // lists. An update is correct when its snapshot equals this one.
  std::vector<std::string> FreshSnapshot() {
    TempFolder folder;
    IndexWriter fresh = IndexWriter::Open(folder / "fresh.db");
    for (const auto& root : writer_.ListRoots()) Add(fresh, root.Path);
    return Snapshot(fresh);
  }
  // The content index's stored pages: any content row written changes them.
  std::string ContentPages() {
    // coalesce turns the null sum of an empty table into 0, so an empty index reads "0 pages, 0
    // bytes".
    auto select =
        writer_.Command("select count(*), coalesce(sum(length(block)), 0) from content_data");
    select.Step();
    return std::to_string(select.Int64(0)) + " pages, " + std::to_string(select.Int64(1)) +
           " bytes";
  }
  // Empty when the volume supports a USN journal. The test then only checks that some reason is
  // given, not which one.
  std::string ExpectedReason() {
    Windows::VolumeInfo volume = Windows::VolumeInfo::ForPath(tree_.Root());
    return volume.SupportsUsnJournal() ? "" : volume.FileSystem + " has no USN Journal";
  }

  TempFolder index_;
  FileTree tree_;
  IndexWriter writer_;
  std::unique_ptr<Indexing::IndexProgress> progress_;
};

TEST_F(UpdateOperationTest,
       BringsTheIndexToWhatAFreshAddStoresAndANoChangeUpdateReadsAndWritesNoContent) {
  tree_.Write("r/keep.txt", "unchanged text");
  tree_.Write("r/edit.txt", "text before the edit");
  tree_.Write("r/old-name.txt", "renamed text");
  tree_.Write("r/gone.txt", "deleted text");
  tree_.Write("r/sub/deep.txt", "deep text");
  Add(writer_, tree_.At("r"));

  // Four kinds of change after the add: an edit, a rename, a deletion and a new file in a
  // subfolder.
  tree_.Write("r/edit.txt", "text after the edit, longer");
  fs::rename(Text::ToPath(tree_.At("r/old-name.txt")), Text::ToPath(tree_.At("r/new-name.txt")));
  tree_.Remove("r/gone.txt");
  tree_.Write("r/sub/new.txt", "a new file");
  std::vector<VolumeUpdateResult> results = Update();
  ASSERT_EQ(results.size(), 1u);
  const VolumeUpdateResult& result = results[0];
  EXPECT_EQ(result.MountPoint, Windows::VolumeInfo::ForPath(tree_.Root()).MountPoint);
  ASSERT_TRUE(result.RescanReason.has_value());
  if (!ExpectedReason().empty()) {
    EXPECT_EQ(result.RescanReason, ExpectedReason());
  }
  // Traced from the changes: added is new-name.txt and sub/new.txt (2), changed is edit.txt (1),
  // removed is old-name.txt and gone.txt (2).
  EXPECT_EQ(result.Counts.Added, 2);
  EXPECT_EQ(result.Counts.Changed, 1);
  EXPECT_EQ(result.Counts.Removed, 2);
  EXPECT_EQ(result.Counts.Moved, 0);  // a rescan sees a rename as a removal and an addition
  // The update must leave exactly what a fresh add of the same roots would store.
  EXPECT_EQ(Snapshot(writer_), FreshSnapshot());
  EXPECT_EQ(Testing::ContentInvariantBreaches(writer_), std::vector<std::string>{});

  // Nothing changed since: nothing is read, no content row is written.
  std::string pages = ContentPages();
  results = Update();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Counts.Added + results[0].Counts.Changed + results[0].Counts.Removed, 0);
  Indexing::IndexProgress::Counts seen = progress_->Snapshot();
  EXPECT_EQ(seen.Indexed, 0);
  EXPECT_EQ(seen.Bytes, 0);
  // Five files exist after the changes (keep, edit, new-name, sub/deep, sub/new), and all five are
  // found unchanged, none read.
  EXPECT_EQ(seen.Unchanged, 5);
  EXPECT_EQ(ContentPages(), pages);
}

TEST_F(UpdateOperationTest, AMissingRootFolderIsWarnedAboutAndKeepsItsFilesAndState) {
  tree_.Write("here/a.txt", "stays");
  tree_.Write("away/b.txt", "its folder goes");
  Add(writer_, tree_.At("here"));
  Add(writer_, tree_.At("away"));
  // Puts the root that will vanish into the 'indexing' state, so the test can see that the update
  // leaves a state it did not set.
  writer_.Command("update roots set state = 'indexing' where path = $p")
      .Bind("$p", tree_.At("away"))
      .Run();
  std::vector<std::string> before = Snapshot(writer_);
  tree_.Remove("away");

  std::vector<VolumeUpdateResult> results = Update();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Warnings,
            std::vector<std::string>{"root folder " + tree_.At("away") +
                                     " is missing; its files stay indexed until it's back "
                                     "or removed"});
  // Only the root folder is gone; its volume is still present, so nothing is reported unavailable.
  EXPECT_EQ(results[0].Unavailable, std::nullopt);
  EXPECT_EQ(Snapshot(writer_), before);
  std::vector<std::string> states;
  for (const auto& root : writer_.ListRoots())
    states.push_back(root.Path + (root.IsReady ? " ready" : " indexing"));
  EXPECT_EQ(states, (std::vector<std::string>{tree_.At("away") + " indexing",
                                              tree_.At("here") + " ready"}));
}

TEST_F(UpdateOperationTest, AVolumeMountedElsewhereNowIsUnavailableAndUntouched) {
  tree_.Write("r/a.txt", "a");
  tree_.Write("s/b.txt", "b");
  Add(writer_, tree_.At("r"));
  Add(writer_, tree_.At("s"));
  // Every stored volume now names a volume that is not mounted. The journal position 5/42 is set
  // along with it, so the test can show that the position is kept.
  writer_.Command("update volumes set guid_path = 'another volume', journal_id = 5, last_usn = 42")
      .Run();
  // Written after the volume was made foreign; the unchanged snapshot shows it is never indexed.
  tree_.Write("r/new.txt", "not picked up");
  std::vector<std::string> before = Snapshot(writer_);

  std::vector<VolumeUpdateResult> results = Update();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].MountPoint, tree_.At("r"));
  EXPECT_EQ(results[0].Unavailable,
            "not available (roots: " + tree_.At("r") + ", " + tree_.At("s") + ")");
  EXPECT_EQ(results[0].Notes, std::nullopt);
  // No work is done on an unavailable volume, so no time is counted.
  EXPECT_EQ(results[0].Elapsed.count(), 0);
  EXPECT_EQ(Snapshot(writer_), before);
  EXPECT_EQ(writer_.ListVolumes()[0].LastUsn, 42);
}

TEST_F(UpdateOperationTest, PendingNamesGiveTheirNoteAndAVolumeWithoutAJournalLosesItsPosition) {
  tree_.Write("r/a.txt", "a");
  Add(writer_, tree_.At("r"));
  // Sets names_pending on every root, so the update has to record the names once and then clear
  // the flag.
  writer_.Command("update roots set names_pending = 1").Run();
  writer_.StoreJournalPosition(writer_.ListVolumes()[0].Id, 5, 42);

  // Passing true forces a rescan, reported with the reason "--rescan".
  std::vector<VolumeUpdateResult> results = Update(true);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].RescanReason, "--rescan");
  EXPECT_EQ(results[0].Notes,
            (std::vector<std::string>{"index upgraded: recording the names of files whose "
                                      "content isn't indexed, for `kest find` (once)"}));
  EXPECT_FALSE(writer_.ListRoots()[0].NamesPending);
  // Only where the volume has no journal must the stored journal id and position both be cleared.
  if (!Windows::VolumeInfo::ForPath(tree_.Root()).SupportsUsnJournal()) {
    EXPECT_EQ(writer_.ListVolumes()[0].LastUsn, std::nullopt);
    EXPECT_EQ(writer_.ListVolumes()[0].JournalId, std::nullopt);
  }
}

TEST_F(UpdateOperationTest, AnIndexWithoutRootsGivesNoResultsAndACancelledRunStoresNoPosition) {
  // With no roots there are no volumes to visit, so the run returns an empty list rather than
  // throwing.
  EXPECT_TRUE(Update().empty());

  tree_.Write("r/a.txt", "a");
  Add(writer_, tree_.At("r"));
  writer_.StoreJournalPosition(writer_.ListVolumes()[0].Id, 5, 42);
  std::stop_source stop;
  // Stop is requested before Run, so the run is cancelled at its first check. It throws, and the
  // stored position 42 must survive.
  stop.request_stop();
  EXPECT_THROW(Update(false, stop.get_token()), OperationCanceledError);
  EXPECT_EQ(writer_.ListVolumes()[0].LastUsn, 42);
}

// A missing descendant climbs to its nearest existing folder, and a file gives the folder that
// holds it.
TEST(UpdateOperationAncestorTest, ClimbsToTheNearestExistingFolder) {
  FileTree tree;
  tree.Write("a/file.txt", "f");
  EXPECT_EQ(UpdateOperation::ExistingAncestor(tree.At("a")), tree.At("a"));
  EXPECT_EQ(UpdateOperation::ExistingAncestor(tree.At("a/x/y")), tree.At("a"));
  EXPECT_EQ(UpdateOperation::ExistingAncestor(tree.At("a/file.txt")), tree.At("a"));
}

}  // namespace
}  // namespace Kest::Core::Update
