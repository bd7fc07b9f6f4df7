#include "windows/file_system.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "windows/system_error.h"

namespace Kest::Windows {
namespace {

TEST(FileSystemTest, FileSizeOfAFileAndOfNothing) {
  Testing::TempFolder temp;
  Testing::WriteBytes(temp / "five.txt", "12345");
  EXPECT_EQ(FileSystem::FileSize(temp / "five.txt"), 5);
  Testing::WriteBytes(temp / "empty.txt", "");
  EXPECT_EQ(FileSystem::FileSize(temp / "empty.txt"), 0);
  EXPECT_THROW(FileSystem::FileSize(temp / "missing.txt"), SystemError);
}

}  // namespace
}  // namespace Kest::Windows
