/*
 * Tests how a typed folder becomes an indexed root. The fixture keeps an index database in a
 * temporary folder and builds a small tree: three files under src and one under srcx. Each test
 * calls AddOperation::Add with a typed path, then checks the returned AddOutcome against the roots
 * the IndexWriter lists and the file counts from the operation and the progress. The cases cover a
 * new root, paths an existing root already covers, missing paths, resuming after a cancel, merging
 * inner roots, the optimise threshold and the outcome's text form.
 */
#include "core/roots/add_operation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "core/storage/index_writer.h"
#include "core/storage/path_key.h"
#include "support/file_tree.h"
#include "support/temp_folder.h"
#include "windows/path_util.h"

namespace Kest::Core::Roots {
namespace {

using Storage::IndexWriter;
using Testing::FileTree;
using Testing::TempFolder;
using Windows::PathUtil;

class AddOperationTest : public testing::Test {
 protected:
  // srcx shares its first letters with src, so the covering test can show that a name prefix alone
  // is not containment.
  AddOperationTest()
      : writer_(IndexWriter::Open(index_ / "index.db")),
        operation_(writer_, Indexing::IndexingOptions::Default(), progress_) {
    tree_.Write("src/a.txt", "alpha");
    tree_.Write("src/lib/b.txt", "beta");
    tree_.Write("src/lib/deep/c.txt", "gamma");
    tree_.Write("srcx/d.txt", "delta");
  }

  // A default std::stop_token can never be stopped, so Add runs to the end unless a test passes
  // its own token.
  AddOutcome Add(const std::string& path, std::stop_token token = {}) {
    return operation_.Add(path, token);
  }
  std::string At(const std::string& relative) { return tree_.At(relative); }
  // Roots that are not ready get " (indexing)" appended, so one comparison checks both the path
  // and the readiness.
  std::vector<std::string> RootPaths() {
    std::vector<std::string> paths;
    for (const auto& root : writer_.ListRoots()) {
      paths.push_back(root.Path + (root.IsReady ? "" : " (indexing)"));
    }
    return paths;
  }

  // Members are initialised in declaration order. writer_ opens its database inside index_, and
  // operation_ takes writer_ and progress_, so these four must stay declared in this order.
  TempFolder index_;
  FileTree tree_;
  IndexWriter writer_;
  Indexing::IndexProgress progress_;
  AddOperation operation_;
};

TEST_F(AddOperationTest, IndexesANewFolderAsAReadyRoot) {
  // The trailing separator stays in outcome.Path as typed, while outcome.Root is the normalised
  // folder without it.
  std::string typed = At("src") + PathUtil::Separator;
  AddOutcome outcome = Add(typed);
  ASSERT_EQ(outcome.Status, AddStatus::Indexed) << outcome;
  EXPECT_EQ(outcome.Path, typed);
  EXPECT_EQ(outcome.Root, At("src"));
  EXPECT_EQ(outcome.Message, std::nullopt);
  EXPECT_EQ(outcome.Result->Indexed, 3);
  EXPECT_EQ(outcome.MergedRoots, std::vector<std::string>{});
  EXPECT_FALSE(outcome.Resumed);
  // Whether the test volume has a journal depends on the machine, so the expectation is computed
  // from the same query rather than fixed.
  EXPECT_EQ(outcome.HasJournal,
            AddOperation::QueryJournal(Windows::VolumeInfo::ForPath(At("src"))).has_value());
  EXPECT_EQ(RootPaths(), std::vector<std::string>{At("src")});
  EXPECT_FALSE(writer_.InTransaction());
  EXPECT_EQ(operation_.IndexedFiles(), 3);
  EXPECT_EQ(progress_.Snapshot().Indexed, 3);
}

TEST_F(AddOperationTest, FolderThatAReadyRootCoversIsNotIndexedAgain) {
  ASSERT_EQ(Add(At("src")).Status, AddStatus::Indexed);
  struct Case {
    std::string typed;
    std::string message;
  };
  // src/lib/.. followed by . resolves back to src, so this path must be treated as the registered
  // root itself.
  std::string dotted = PathUtil::Join(PathUtil::Join(At("src/lib"), ".."), ".");
  for (const Case& c : std::vector<Case>{
           {At("src"), "already registered"},
           {dotted, "already registered"},
           {At("src") + PathUtil::Separator, "already registered"},
           {At("src/lib"), "already covered by " + At("src")},
           {At("src/lib/deep"), "already covered by " + At("src")},
       }) {
    SCOPED_TRACE(c.typed);
    AddOutcome outcome = Add(c.typed);
    EXPECT_EQ(outcome.Status, AddStatus::AlreadyCovered);
    EXPECT_EQ(outcome.Path, c.typed);
    EXPECT_EQ(outcome.Root, At("src"));
    EXPECT_EQ(outcome.Message, c.message);
    EXPECT_EQ(outcome.Result, std::nullopt);
    EXPECT_EQ(outcome.MergedRoots, std::nullopt);
    EXPECT_FALSE(outcome.Resumed);
    EXPECT_TRUE(outcome.HasJournal);
  }
  // None of the covered adds indexed anything, so the count is still the 3 files from the first
  // add.
  EXPECT_EQ(operation_.IndexedFiles(), 3);
  // A root whose name only begins like another's neither covers it nor lies under it.
  AddOutcome sibling = Add(At("srcx"));
  EXPECT_EQ(sibling.Status, AddStatus::Indexed) << sibling;
  EXPECT_EQ(sibling.MergedRoots, std::vector<std::string>{});
  EXPECT_EQ(RootPaths(), (std::vector<std::string>{At("src"), At("srcx")}));
}

TEST_F(AddOperationTest, MissingFolderAndFileAreFailuresThatWriteNothing) {
  tree_.Write("note.txt", "a file");
  struct Case {
    std::string typed;
    std::string root;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {At("nope"), At("nope"), "folder not found"},
           {At("nope") + PathUtil::Separator, At("nope"), "folder not found"},
           {At("note.txt"), At("note.txt"), "is a file; add the folder that contains it"},
       }) {
    SCOPED_TRACE(c.typed);
    AddOutcome outcome = Add(c.typed);
    EXPECT_EQ(outcome.Status, AddStatus::Failed);
    EXPECT_EQ(outcome.Path, c.typed);
    EXPECT_EQ(outcome.Root, c.root);
    EXPECT_EQ(outcome.Message, c.message);
    EXPECT_FALSE(outcome.Resumed);
    EXPECT_TRUE(outcome.HasJournal);
  }
  // A failed add must not register a root or leave a volume record behind.
  EXPECT_TRUE(writer_.ListRoots().empty());
  EXPECT_TRUE(writer_.ListVolumes().empty());
}

TEST_F(AddOperationTest, InterruptedRootIsResumedWholeByAnAddOfItOrOfAFolderInside) {
  std::stop_source cancelled;
  // Stop is requested before the call, so Add throws and leaves src registered but not ready.
  cancelled.request_stop();
  EXPECT_THROW(Add(At("src"), cancelled.get_token()), OperationCanceledError);
  EXPECT_EQ(RootPaths(), std::vector<std::string>{At("src") + " (indexing)"});

  for (const std::string& typed : {At("src/lib"), At("src")}) {
    SCOPED_TRACE(typed);
    AddOutcome outcome = Add(typed);
    ASSERT_EQ(outcome.Status, AddStatus::Indexed) << outcome;
    EXPECT_EQ(outcome.Path, typed);
    EXPECT_EQ(outcome.Root, At("src"));
    EXPECT_TRUE(outcome.Resumed);
    // Some files may have been stored before the cancel, so only the sum of indexed and unchanged
    // files is fixed: 3.
    EXPECT_EQ(outcome.Result->Indexed + outcome.Result->Unchanged, 3);
    EXPECT_EQ(RootPaths(), std::vector<std::string>{At("src")});
    // Back to 'indexing', as an interrupted add leaves it, for the next round.
    writer_.BeginRoot(At("src"), writer_.ListRoots().front().VolumeId);
  }
}

TEST_F(AddOperationTest, RootsInsideTheNewOneAreMergedAndTheirFilesKept) {
  // deep becomes a root first, and adding lib then merges it. So by the time src is added, lib and
  // z are its only inner roots.
  ASSERT_EQ(Add(At("src/lib/deep")).Status, AddStatus::Indexed);
  ASSERT_EQ(Add(At("src/lib")).MergedRoots, std::vector<std::string>{At("src/lib/deep")});
  tree_.Write("src/z/e.txt", "epsilon");
  ASSERT_EQ(Add(At("src/z")).Status, AddStatus::Indexed);

  AddOutcome outcome = Add(At("src"));
  ASSERT_EQ(outcome.Status, AddStatus::Indexed) << outcome;
  EXPECT_EQ(outcome.MergedRoots, (std::vector<std::string>{At("src/lib"), At("src/z")}));
  EXPECT_FALSE(outcome.Resumed);
  EXPECT_EQ(outcome.Result->Indexed, 1);  // a.txt; the merged roots' files are unchanged
  EXPECT_EQ(outcome.Result->Unchanged, 3);
  EXPECT_EQ(RootPaths(), std::vector<std::string>{At("src")});
  // a, b, c and e: each file is stored once after the merges.
  EXPECT_EQ(writer_.CountFiles(), 4);
  EXPECT_EQ(operation_.IndexedFiles(), 4);  // each file once
  // Finish must leave the writer outside any open transaction.
  operation_.Finish();
  EXPECT_FALSE(writer_.InTransaction());
}

TEST_F(AddOperationTest, FinishOptimisesWhenAQuarterOfTheIndexWasIndexed) {
  struct Case {
    int64_t indexed;
    int64_t content;
    bool optimise;
  };
  // Traced values: 250 of 1000 is exactly a quarter and optimises, while 249 does not. 1 of 4
  // optimises and 1 of 5 does not. With an empty index, 3 indexed optimises but 0 does not.
  for (const Case& c : std::vector<Case>{
           {250, 1000, true},
           {249, 1000, false},
           {1, 4, true},
           {1, 5, false},
           {3, 0, true},
           {0, 0, false},
       }) {
    EXPECT_EQ(AddOperation::ShouldOptimize(c.indexed, c.content), c.optimise)
        << c.indexed << " of " << c.content;
  }
}

TEST(AddOutcomeTest, TextFormShowsEveryFieldInOrder) {
  // Fields in order are Path, Status, Root, Message, Result, MergedRoots, Resumed and HasJournal.
  // Empty optionals print as nothing, and the bools print as True and False.
  AddOutcome covered{"x/", AddStatus::AlreadyCovered, "/x", "already registered", {}, {}, false,
                     true};
  EXPECT_EQ(covered.ToString(),
            "AddOutcome { Path = x/, Status = AlreadyCovered, Root = /x, Message = already "
            "registered, Result = , MergedRoots = , Resumed = False, HasJournal = True }");
  AddOutcome indexed{"y",
                     AddStatus::Indexed,
                     "/y",
                     {},
                     Indexing::RootIndexResult{},
                     std::vector<std::string>{"/y/a", "/y/b"},
                     true,
                     false};
  // The expected Result text is taken from RootIndexResult's own stream operator, so this test
  // does not depend on that format.
  std::ostringstream result;
  result << Indexing::RootIndexResult{};
  EXPECT_EQ(indexed.ToString(),
            "AddOutcome { Path = y, Status = Indexed, Root = /y, Message = , "
            "Result = " +
                result.str() +
                ", MergedRoots = [/y/a, /y/b], Resumed = True, "
                "HasJournal = False }");
}

}  // namespace
}  // namespace Kest::Core::Roots
