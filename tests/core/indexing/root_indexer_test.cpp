/*
 * Tests RootIndexer::Run, which walks a registered root and decides each file against its stored
 * row. It reads through the injected Read, writes through IndexWriter, then sweeps rows of
 * vanished files and clears the root's names_pending flag. Each test checks the result's counts,
 * rows and progress, and that no transaction is left open. They also check what a walk failure, a
 * reader failure or a cancel leaves behind: rows written before the stop stay, and neither a sweep
 * nor clearing the flag follows.
 */
#include "core/indexing/root_indexer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string>

#include "base/errors.h"
#include "core/storage/index_writer.h"
#include "core/text/path_text.h"
#include "core/text/pcre2_regex.h"
#include "support/content_invariant.h"
#include "support/file_tree.h"
#include "support/temp_folder.h"

namespace Kest::Core::Indexing {
namespace {

using Storage::IndexWriter;
using Storage::SkipReason;
using Testing::FileTree;
using Testing::TempFolder;

// A fresh index with the tree registered as a root, and the pipeline's runs over it.
class RootIndexerTest : public testing::Test {
 protected:
  // Members are built in declaration order, so index_ and tree_ are ready here because they are
  // declared before writer_.
  RootIndexerTest() : writer_(IndexWriter::Open(index_ / "index.db")) {
    root_ = writer_.BeginRoot(tree_.Root(), writer_.EnsureVolume({"", "volume", ""}));
    // Set so that each test can see a completed run clear it.
    writer_.Command("update roots set names_pending = 1").Run();
  }

  // Runs on its own thread so that a hang cannot stall the suite.
  RootIndexResult Index(bool track_file_ids = false, RootIndexer::ReadFile read = FileReader::Read,
                        std::stop_token token = {}) {
    // A hang is a failure of its own, not a test that never ends.
    auto run = std::async(std::launch::async, [&] {
      return RootIndexer::Run({.Writer = writer_,
                               .RootId = root_,
                               .RootPath = tree_.Root(),
                               .Progress = progress_,
                               .TrackFileIds = track_file_ids,
                               .Token = token,
                               .Read = std::move(read)});
    });
    if (run.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "the run did not end";
      // Aborting is needed because leaving would destroy the future, which blocks until the run
      // ends.
      std::abort();
    }
    return run.get();
  }

  // The first column of the first row of sql.
  int64_t Count(const std::string& sql) {
    auto select = writer_.Command(sql);
    select.Step();
    return select.Int64(0);
  }
  int64_t Files() { return Count("select count(*) from files"); }
  int64_t NamesPending() { return Count("select names_pending from roots"); }

  // Sets a file's last-write time, keeping its size.
  void Retime(const std::string& relative, int seconds) {
    auto path = Text::ToPath(tree_.At(relative));
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) + std::chrono::seconds(seconds));
  }

  // index_ and tree_ must stay before writer_; see the constructor.
  TempFolder index_;
  FileTree tree_;
  IndexWriter writer_;
  int64_t root_ = 0;
  IndexProgress progress_;
};

// Reads nothing: the test fails if the run opens a file.
FileReadResult MustNotRead(const FileItem& item, const IndexingOptions&) {
  ADD_FAILURE() << "read " << item.Path;
  throw std::logic_error("unexpected read");
}

// Four files are read as text (a, b, bad, c) and four are skipped: photo.png and app.min.js by
// rule, blob.dat for its NULs, and long.txt for its 5001-unit line.
void WriteMixedTree(const FileTree& tree) {
  tree.Write("a.txt", "alpha");
  tree.Write("sub/b.txt", "beta");
  tree.Write("sub/bad.txt", "bad \xC3( utf-8");
  tree.Write("sub/deeper/c.txt", "");
  tree.Write("photo.png", "not text");
  tree.Write("app.min.js", "generated");
  tree.Write("blob.dat", std::string("\0\1\2", 3));
  tree.Write("long.txt", std::string(5001, 'x'));
}

TEST_F(RootIndexerTest, ASecondRunOverAnUnchangedTreeOnlyTouches) {
  WriteMixedTree(tree_);
  RootIndexResult first = Index();
  EXPECT_EQ(first.Indexed, 4);
  EXPECT_EQ(first.Skipped, 4);
  EXPECT_EQ(first.Added, 8);
  // Bytes counts the files' bytes on disk: "alpha" 5, "beta" 4, bad.txt 12 with its undecoded
  // byte, and c.txt 0.
  EXPECT_EQ(first.Bytes, 5 + 4 + 12);
  EXPECT_EQ(first.Changed + first.Removed + first.Unchanged + first.InaccessibleDirectories, 0);
  EXPECT_EQ(Files(), 8);
  // Three folders: the root, sub and sub/deeper.
  EXPECT_EQ(Count("select count(*) from dirs"), 3);
  EXPECT_EQ(Count("select count(*) from files where skip is null"), 4);
  EXPECT_EQ(Testing::ContentInvariantBreaches(writer_), std::vector<std::string>{});
  EXPECT_EQ(NamesPending(), 0);
  EXPECT_FALSE(writer_.InTransaction());

  // Nothing changed on disk, so no file is opened: the four content rows are unchanged and the
  // four skips are kept.
  RootIndexResult second = Index(false, MustNotRead);
  EXPECT_EQ(second.Unchanged, 4);
  EXPECT_EQ(second.Skipped, 4);
  EXPECT_EQ(second.Indexed + second.Added + second.Changed + second.Removed + second.Bytes, 0);
  EXPECT_EQ(Files(), 8);
  // One progress serves both runs; each result counts its own.
  EXPECT_EQ(progress_.Snapshot(), (IndexProgress::Counts{16, 4, 4, 8, 21}));
}

// locked.txt is refused once and stored as unreadable. It is read on the next run because Decide
// always retries unreadable rows. same-size.txt keeps its length of 3, so only the later time
// marks it changed.
TEST_F(RootIndexerTest, ChangedNewAndDeletedFilesAndUnreadableOnesAreDealtWith) {
  tree_.Write("same-size.txt", "one");
  tree_.Write("gone.txt", "gone");
  tree_.Write("locked.txt", "later");
  auto unreadable_once = [](const FileItem& item,
                            const IndexingOptions& options) -> FileReadResult {
    if (item.Path.ends_with("locked.txt")) return SkippedFile{SkipReason::Unreadable, {}};
    return FileReader::Read(item, options);
  };
  RootIndexResult first = Index(false, unreadable_once);
  EXPECT_EQ(first.Indexed, 2);
  EXPECT_EQ(first.Skipped, 1);

  tree_.Write("same-size.txt", "two");
  Retime("same-size.txt", 10);
  tree_.Remove("gone.txt");
  tree_.Write("new.txt", "new");
  RootIndexResult second = Index();
  EXPECT_EQ(second.Indexed, 3);  // same-size.txt, locked.txt (unreadable is retried), new.txt
  EXPECT_EQ(second.Added, 1);
  EXPECT_EQ(second.Changed, 2);
  EXPECT_EQ(second.Removed, 1);
  EXPECT_EQ(Count("select count(*) from files where skip is null"), 3);
  EXPECT_EQ(Testing::ContentInvariantBreaches(writer_), std::vector<std::string>{});
}

// The first run keeps no ids. Tracking then rewrites both rows with ids, and the third run finds
// them complete and reads nothing.
TEST_F(RootIndexerTest, WithAChangeJournalNameOnlyRowsGetTheirFileIds) {
  tree_.Write("blob.dat", std::string("\0\1", 2));
  tree_.Write("photo.png", "x");
  Index(false);
  EXPECT_EQ(Count("select count(*) from files where frn is not null"), 0);

  std::atomic<int> reads = 0;
  auto counting = [&](const FileItem& item, const IndexingOptions& options) {
    ++reads;
    return FileReader::Read(item, options);
  };
  RootIndexResult second = Index(true, counting);
  EXPECT_EQ(reads, 1);  // the binary file; the rule-decided one is rewritten unread
  EXPECT_EQ(second.Changed, 2);
  EXPECT_EQ(Count("select count(*) from files where frn is not null"), 2);

  RootIndexResult third = Index(true, MustNotRead);
  EXPECT_EQ(third.Changed, 0);
  EXPECT_EQ(third.Skipped, 2);
}

// Removing "" deletes the root folder itself. The failed listing is counted and its rows are
// removed.
TEST_F(RootIndexerTest, ARootThatCannotBeListedLosesItsRows) {
  tree_.Write("a.txt", "a");
  Index();
  EXPECT_EQ(Files(), 1);
  tree_.Remove("");
  RootIndexResult result = Index();
  EXPECT_EQ(result.InaccessibleDirectories, 1);
  EXPECT_EQ(result.Removed, 1);
  EXPECT_EQ(Files(), 0);
}

// The bad .gitignore under sub stops the walk with the engine's error. a.txt, met before it, is
// already written, but gone.txt is not swept and names_pending is not cleared.
TEST_F(RootIndexerTest, AWalkFailureWritesWhatCameBeforeItButDoesNotSweep) {
  tree_.Write("gone.txt", "x");
  Index();
  tree_.Remove("gone.txt");
  tree_.Write("a.txt", "a");
  tree_.Write("sub/.gitignore", "[z-a]\n");
  writer_.Command("update roots set names_pending = 1").Run();
  EXPECT_THROW(Index(), Text::RegexParseError);
  EXPECT_FALSE(writer_.InTransaction());
  EXPECT_EQ(Count("select count(*) from files where path like '%a.txt'"), 1);
  EXPECT_EQ(Count("select count(*) from files where path like '%gone.txt'"), 1);
  EXPECT_EQ(NamesPending(), 1);
}

// Every read throws. The run still ends and rethrows that same error instead of leaving the walker
// waiting on a full queue, and it writes folder rows but does no sweep.
TEST_F(RootIndexerTest, WhenEveryReaderFailsTheRunEndsWithTheirFailure) {
  tree_.Write("kept.txt", "x");
  Index();
  tree_.Remove("kept.txt");
  // More files than the file queue holds, so the walker would wait for room.
  for (int i = 0; i < 1500; ++i) tree_.Write("many/" + std::to_string(i) + ".txt", "");
  auto failing = [](const FileItem&, const IndexingOptions&) -> FileReadResult {
    throw std::runtime_error("injected reader fault");
  };
  EXPECT_THROW(
      {
        try {
          Index(false, failing);
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "injected reader fault");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_FALSE(writer_.InTransaction());
  EXPECT_EQ(Count("select count(*) from dirs where path like '%many'"), 1);  // written before
  EXPECT_EQ(Files(), 1);  // no sweep: kept.txt stays
}

// A stop requested before the run, or during a read, ends it with OperationCanceledError. Either
// way, a.txt, deleted on disk, keeps its row.
TEST_F(RootIndexerTest, CancellingEndsTheRunWithoutRemovingAnything) {
  tree_.Write("a.txt", "a");
  tree_.Write("b.txt", "b");
  Index();
  tree_.Remove("a.txt");
  tree_.Write("c.txt", "c");

  std::stop_source before;
  before.request_stop();
  EXPECT_THROW(Index(false, FileReader::Read, before.get_token()), OperationCanceledError);

  std::stop_source during;
  auto cancel_on_read = [&](const FileItem&, const IndexingOptions&) -> FileReadResult {
    during.request_stop();
    return SkippedFile{SkipReason::Unreadable, std::nullopt};
  };
  EXPECT_THROW(Index(false, cancel_on_read, during.get_token()), OperationCanceledError);
  EXPECT_EQ(Count("select count(*) from files where path like '%a.txt'"), 1);
}

}  // namespace
}  // namespace Kest::Core::Indexing
