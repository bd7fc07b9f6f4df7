/*
 * Tests RemoveCommand: its report lines, which group file counts and scale byte sizes, and that a
 * run cancelled before it starts keeps an indexed root and exits with 130.
 */
#include "cli/remove_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <string>

#include "core/roots/add_operation.h"
#include "core/storage/index_writer.h"
#include "support/file_tree.h"
#include "support/platform.h"
#include "support/temp_folder.h"

namespace Kest::Cli {
namespace {

using namespace std::chrono_literals;
using Core::Roots::RemoveOutcome;
using Core::Roots::RemoveStatus;

TEST(RemoveCommandTest, ReportLines) {
  EXPECT_EQ(
      RemoveCommand::RemovedLine({"D:\\notes\\", RemoveStatus::Removed, "D:\\notes", {}, 1204}),
      "Removed D:\\notes (1,204 files)");
  EXPECT_EQ(RemoveCommand::RemovedLine({"x", RemoveStatus::Removed, "/x", {}, 1}),
            "Removed /x (1 file)");
  // 48 << 20 is 50,331,648 bytes, shown as 48.0 MB, and 96 << 10 is 98,304 bytes, shown as 96.0
  // KB, so units step by 1024. The leading \r overwrites the progress line before it.
  EXPECT_EQ(RemoveCommand::CompactedLine(48 << 20, 96 << 10, 1500ms),
            "\rCompacted the index from 48.0 MB to 96.0 KB in 1.5s\n");
}

TEST(RemoveCommandTest, CancelledBeforeTheFirstPathRemovesNothing) {
  Testing::TempFolder index;
  Testing::FileTree tree;
  tree.Write("src/a.txt", "alpha");
  {
    auto writer = Core::Storage::IndexWriter::Open(index / "index.db");
    Core::Indexing::IndexProgress progress;
    Core::Roots::AddOperation add(writer, Core::Indexing::IndexingOptions::Default(), progress);
    ASSERT_EQ(add.Add(tree.At("src"), {}).Status, Core::Roots::AddStatus::Indexed);
  }
  // KEST_INDEX points the command at the index just built here.
  Testing::ScopedEnvironment location("KEST_INDEX", index / "index.db");
  std::stop_source cancelled;
  cancelled.request_stop();
  // The token is already stopped when Run starts.
  EXPECT_EQ(RemoveCommand::Run({tree.At("src")}, cancelled.get_token()), 130);

  // One root still listed means nothing was removed.
  auto writer = Core::Storage::IndexWriter::Open(index / "index.db");
  EXPECT_EQ(writer.ListRoots().size(), 1u);
}

}  // namespace
}  // namespace Kest::Cli
