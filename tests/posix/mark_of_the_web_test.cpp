#include "windows/mark_of_the_web.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace Kest::Windows {
namespace {

// Remove reports false both for an existing file and for a missing one, and the file keeps all 7
// bytes.
TEST(MarkOfTheWebPosixTest, NothingIsEverRemoved) {
  Testing::TempFolder temp;
  std::string path = temp / "kest";
  Testing::WriteBytes(path, "program");
  EXPECT_FALSE(MarkOfTheWeb::Remove(path));
  EXPECT_FALSE(MarkOfTheWeb::Remove(temp / "missing"));
  EXPECT_EQ(Testing::ReadBytes(path).size(), 7u);
}

}  // namespace
}  // namespace Kest::Windows
