/*
 * Checks FileSystem::FileLength: the byte count of a file, 0 for an empty one, and nullopt rather
 * than an error both for a folder and for a path that does not exist.
 */
#include "windows/file_system.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace Kest::Windows {
namespace {

TEST(FileSystemTest, FileLengthOfAFileOfAFolderAndOfNothing) {
  Testing::TempFolder temp;
  Testing::WriteBytes(temp / "five.txt", "12345");
  EXPECT_EQ(FileSystem::FileLength(temp / "five.txt"), 5);
  Testing::WriteBytes(temp / "empty.txt", "");
  EXPECT_EQ(FileSystem::FileLength(temp / "empty.txt"), 0);
  EXPECT_EQ(FileSystem::FileLength(temp.Path()), std::nullopt);
  EXPECT_EQ(FileSystem::FileLength(temp / "missing.txt"), std::nullopt);
}

}  // namespace
}  // namespace Kest::Windows
