/*
 * Drives RemoveOperation against a real index. The fixture opens an IndexWriter in a temporary
 * folder, registers roots through AddOperation on that same writer, and then removes them by typed
 * paths. The tests check the RemoveOutcome each call returns, that the writer is left committed,
 * that content rows stay consistent, and that RemovedFiles adds up across calls on one operation.
 * Paths that are not roots are checked for their explanation and for writing nothing. The
 * compaction rule is checked both as a pure function and through the running count.
 */
#include "core/roots/remove_operation.h"

#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <vector>

#include "base/errors.h"
#include "core/roots/add_operation.h"
#include "core/storage/index_writer.h"
#include "support/content_invariant.h"
#include "support/file_tree.h"
#include "support/temp_folder.h"
#include "windows/path_util.h"

namespace Kest::Core::Roots {
namespace {

using Storage::IndexWriter;
using Testing::FileTree;
using Testing::TempFolder;
using Windows::PathUtil;

class RemoveOperationTest : public testing::Test {
 protected:
  // Members are built in declaration order, not in the order of this list. index_ must exist
  // before writer_ opens index.db inside it, and writer_ and progress_ must exist before adds_ and
  // operation_ take them, so reordering the member declarations would hand them unbuilt objects.
  RemoveOperationTest()
      : writer_(IndexWriter::Open(index_ / "index.db")),
        adds_(writer_, Indexing::IndexingOptions::Default(), progress_),
        operation_(writer_) {}

  // Registers the folder as a ready root holding one text file per name.
  void AddRoot(const std::string& relative, const std::vector<std::string>& names = {"a.txt"}) {
    for (const auto& name : names) tree_.Write(relative + "/" + name, "text of " + name);
    // A failed ASSERT only returns from this helper; the test goes on with the failure recorded.
    ASSERT_EQ(adds_.Add(At(relative), {}).Status, AddStatus::Indexed);
  }
  std::string At(const std::string& relative) { return tree_.At(relative); }
  std::vector<std::string> RootPaths() {
    std::vector<std::string> paths;
    for (const auto& root : writer_.ListRoots()) paths.push_back(root.Path);
    return paths;
  }

  TempFolder index_;
  FileTree tree_;
  IndexWriter writer_;
  Indexing::IndexProgress progress_;
  AddOperation adds_;
  RemoveOperation operation_;
};

TEST_F(RemoveOperationTest, RemovesTheRootTheFolderNamesAndCommits) {
  AddRoot("src", {"a.txt", "b.md", "lib/c.txt"});
  AddRoot("notes");
  // The typed path ends with a separator; the outcome echoes it as Path but reports the root
  // without it.
  const std::string typed = At("src") + PathUtil::Separator;

  RemoveOutcome outcome = operation_.Remove(typed);
  // Message is empty on success, and FilesRemoved is 3 because the nested lib/c.txt counts along
  // with a.txt and b.md.
  EXPECT_EQ(outcome, (RemoveOutcome{typed, RemoveStatus::Removed, At("src"), std::nullopt, 3}));
  EXPECT_FALSE(writer_.InTransaction());
  EXPECT_EQ(RootPaths(), std::vector<std::string>{At("notes")});
  EXPECT_EQ(writer_.CountFiles(), 1);
  EXPECT_EQ(Testing::ContentInvariantBreaches(writer_), std::vector<std::string>{});
  EXPECT_EQ(operation_.RemovedFiles(), 3);

  // Gone from disk too: the index entry still goes, by the dotted name as well.
  tree_.Remove("notes");
  // notes/./x/.. names notes once the dot parts are resolved by name; the folder is already
  // deleted, so the match cannot come from the disk.
  const std::string dotted =
      PathUtil::Join(PathUtil::Join(At("notes"), "."), "x") + PathUtil::Separator + "..";
  EXPECT_EQ(operation_.Remove(dotted).Status, RemoveStatus::Removed);
  EXPECT_TRUE(writer_.ListRoots().empty());
  EXPECT_TRUE(writer_.ListVolumes().empty());
  // RemovedFiles keeps counting across calls on one operation: 3 from src plus 1 from notes gives
  // 4.
  EXPECT_EQ(operation_.RemovedFiles(), 4);

  // A second removal of the same root finds nothing to remove.
  EXPECT_EQ(operation_.Remove(typed), (RemoveOutcome{typed, RemoveStatus::NotARoot, At("src"),
                                                     "not a registered root (see kest roots)", 0}));
}

TEST_F(RemoveOperationTest, RootLeftIndexingByAnInterruptedAddIsRemovedLikeAReadyOne) {
  tree_.Write("src/a.txt", "alpha");
  std::stop_source cancelled;
  cancelled.request_stop();
  // The stop is requested before Add runs, yet the next assertion finds the root already listed.
  EXPECT_THROW(adds_.Add(At("src"), cancelled.get_token()), OperationCanceledError);
  ASSERT_EQ(RootPaths(), std::vector<std::string>{At("src")});

  EXPECT_EQ(operation_.Remove(At("src")).Status, RemoveStatus::Removed);
  EXPECT_TRUE(writer_.ListRoots().empty());
  EXPECT_EQ(Testing::ContentInvariantBreaches(writer_), std::vector<std::string>{});
}

TEST_F(RemoveOperationTest, PathsThatAreNotRootsAreExplainedAndWriteNothing) {
  AddRoot("a/x");
  AddRoot("a/y");
  AddRoot("b");
  AddRoot("c/z");
  // Every path inside b gets this same text, whether or not the folder exists.
  const std::string inside_b = "not a root; it's inside " + At("b") +
                               ". Remove that root, or exclude the folder with a .gitignore";
  struct Case {
    std::string typed;
    std::string root;
    std::string message;
  };
  // Each case gives the typed path, the root reported back (with a trailing separator dropped) and
  // the message. A folder holding several roots lists them joined by commas.
  for (const Case& c : std::vector<Case>{
           {At("a"), At("a"),
            "not a root; it contains these roots " + At("a/x") + ", " + At("a/y")},
           {At("c") + PathUtil::Separator, At("c"),
            "not a root; it contains the root " + At("c/z")},
           {At("b/sub"), At("b/sub"), inside_b},
           {At("b/no/such/folder"), At("b/no/such/folder"), inside_b},
           {At("a/x/deeper"), At("a/x/deeper"),
            "not a root; it's inside " + At("a/x") +
                ". Remove that root, or exclude the folder with a .gitignore"},
           // Names that only begin like a root's are unrelated to it.
           {At("bb"), At("bb"), "not a registered root (see kest roots)"},
           {At("a/x2"), At("a/x2"), "not a registered root (see kest roots)"},
           // An unset shell variable: names nothing, so nothing to normalise.
           {"", "", "not a registered root (see kest roots)"},
       }) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(operation_.Remove(c.typed),
              (RemoveOutcome{c.typed, RemoveStatus::NotARoot, c.root, c.message, 0}));
  }
  // Nothing was written: all four roots and their four files stay.
  EXPECT_EQ(RootPaths(), (std::vector<std::string>{At("a/x"), At("a/y"), At("b"), At("c/z")}));
  EXPECT_EQ(writer_.CountFiles(), 4);
  EXPECT_FALSE(writer_.InTransaction());
  EXPECT_EQ(operation_.RemovedFiles(), 0);
  EXPECT_FALSE(operation_.ShouldCompact());
}

TEST_F(RemoveOperationTest, CompactsWhenTheRemovedContentIsAThirdOfWhatRemains) {
  struct Case {
    int64_t removed;
    int64_t remaining;
    bool compact;
  };
  // The cases fit removed × 3 ≥ remaining with at least one file removed: 10 × 3 = 30 compacts, 31
  // does not, and 1 against 0 compacts while 0 against 0 does not.
  for (const Case& c : std::vector<Case>{
           {10, 30, true},
           {10, 31, false},
           {1, 0, true},
           {0, 0, false},
       }) {
    EXPECT_EQ(RemoveOperation::ShouldCompact(c.removed, c.remaining), c.compact)
        << c.removed << " removed, " << c.remaining << " remaining";
  }

  // Name-only files are no content: removing only them never compacts.
  tree_.Write("bin/x.bin", std::string("\0\1\2\3", 4));
  ASSERT_EQ(adds_.Add(At("bin"), {}).Status, AddStatus::Indexed);
  // The file is stored by name only, so removing its root counts 0 files and adds nothing toward
  // compaction.
  EXPECT_EQ(operation_.Remove(At("bin")).FilesRemoved, 0);
  EXPECT_FALSE(operation_.ShouldCompact());

  AddRoot("small", {"a.txt"});
  AddRoot("large", {"a.txt", "b.txt", "c.txt", "d.txt"});
  EXPECT_EQ(operation_.Remove(At("small")).FilesRemoved, 1);
  EXPECT_FALSE(operation_.ShouldCompact());  // 1 * 3 < 4
  // Once nothing is left, any nonzero removed count meets the rule, as the 1 against 0 case shows.
  EXPECT_EQ(operation_.Remove(At("large")).FilesRemoved, 4);
  EXPECT_TRUE(operation_.ShouldCompact());
}

// A std::nullopt Message prints as nothing after its equals sign.
TEST(RemoveOutcomeTest, TextFormShowsEveryFieldInOrder) {
  EXPECT_EQ((RemoveOutcome{"x/", RemoveStatus::Removed, "/x", std::nullopt, 12}.ToString()),
            "RemoveOutcome { Path = x/, Status = Removed, Root = /x, Message = , "
            "FilesRemoved = 12 }");
  EXPECT_EQ((RemoveOutcome{"y", RemoveStatus::NotARoot, "/y", "why", 0}.ToString()),
            "RemoveOutcome { Path = y, Status = NotARoot, Root = /y, Message = why, "
            "FilesRemoved = 0 }");
}

}  // namespace
}  // namespace Kest::Core::Roots
