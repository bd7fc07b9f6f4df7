/*
 * Checks that MarkOfTheWeb::Remove returns false for a file without a mark, a missing file and an
 * empty path, and that the unmarked file's 7 bytes are left untouched.
 */
#include "windows/mark_of_the_web.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_folder.h"

namespace Kest::Windows {
namespace {

TEST(MarkOfTheWebTest, AFileWithoutAMarkIsLeftAsItIs) {
  Testing::TempFolder temp;
  std::string path = temp / "kest.exe";
  Testing::WriteBytes(path, "program");
  for (const std::string& unmarked : {path, temp / "missing.exe", std::string()}) {
    EXPECT_FALSE(MarkOfTheWeb::Remove(unmarked)) << unmarked;
  }
  EXPECT_EQ(Testing::ReadBytes(path).size(), 7u);
}

}  // namespace
}  // namespace Kest::Windows
