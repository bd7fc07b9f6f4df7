/*
 * Checks UserPath::Split: text is cut at the given separator, each piece is trimmed of spaces and
 * tabs, and empty or blank pieces are dropped while inner spaces stay. Empty text gives no
 * entries.
 */
#include "windows/user_path.h"

#include <gtest/gtest.h>

namespace Kest::Windows {
namespace {

TEST(UserPathEntries, SplitTrimsPiecesAndDropsEmptyOnes) {
  using Entries = std::vector<std::string>;
  EXPECT_EQ(UserPath::Split("a; ;b", ';'), (Entries{"a", "b"}));
  EXPECT_EQ(UserPath::Split(" C:\\Tools ;;\tD:\\my bin\t;", ';'),
            (Entries{"C:\\Tools", "D:\\my bin"}));
  EXPECT_EQ(UserPath::Split("", ';'), Entries{});
  EXPECT_EQ(UserPath::Split("/usr/bin:/opt/x y", ':'), (Entries{"/usr/bin", "/opt/x y"}));
}

}  // namespace
}  // namespace Kest::Windows
