/*
 * Tests FileChangeWatch: Start records the state of one file, Changed reports whether the file has
 * changed since then, and Stop freezes the answer at whatever it was. A missing path, or one that
 * cannot be examined as a file, reports a change at once.
 */
#include "core/storage/file_change_watch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "support/temp_folder.h"

namespace Kest::Core::Storage {
namespace {

using Testing::TempFolder;
using Testing::WriteBytes;

// Each write follows the one that made the file at once, as a writer's
// checkpoint may follow its commit: no clock step has to pass between them.
TEST(FileChangeWatchTest, EveryWriteAfterTheStartIsSeen) {
  const std::vector<std::pair<std::string, std::function<void(const TempFolder&)>>> cases = {
      {"the same length rewritten",
       [](const TempFolder& temp) { WriteBytes(temp / "index.db", "54321"); }},
      {"grown", [](const TempFolder& temp) { WriteBytes(temp / "index.db", "123456"); }},
      {"replaced by a file of the same length and content",
       [](const TempFolder& temp) {
         WriteBytes(temp / "other.db", "12345");
         // Size and bytes match the original here, so only something other than length or content
         // can reveal this replacement.
         Windows::FileSystem::MoveReplacing(temp / "other.db", temp / "index.db");
       }},
      {"removed",
       [](const TempFolder& temp) { ASSERT_EQ(std::remove((temp / "index.db").c_str()), 0); }},
  };
  for (const auto& [name, write] : cases) {
    SCOPED_TRACE(name);
    TempFolder temp;
    WriteBytes(temp / "index.db", "12345");
    FileChangeWatch watch = FileChangeWatch::Start(temp / "index.db");
    EXPECT_FALSE(watch.Changed());
    write(temp);
    EXPECT_TRUE(watch.Changed());
    watch.Stop();
    // A change seen before Stop is still reported after it.
    EXPECT_TRUE(watch.Changed());
  }
}

TEST(FileChangeWatchTest, AStoppedWatchKeepsItsAnswer) {
  TempFolder temp;
  WriteBytes(temp / "index.db", "12345");
  FileChangeWatch watch = FileChangeWatch::Start(temp / "index.db");
  // Stopping before the write freezes the answer at false, so the later write is never seen.
  watch.Stop();
  WriteBytes(temp / "index.db", "54321");
  EXPECT_FALSE(watch.Changed());
}

TEST(FileChangeWatchTest, AFileThatCannotBeExaminedCountsAsChanged) {
  TempFolder temp;
  EXPECT_TRUE(FileChangeWatch::Start(temp / "missing.db").Changed());
  EXPECT_TRUE(FileChangeWatch::Start(temp.Path()).Changed());
}

}  // namespace
}  // namespace Kest::Core::Storage
