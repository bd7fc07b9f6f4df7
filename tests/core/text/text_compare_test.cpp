#include "core/text/text_compare.h"

#include <gtest/gtest.h>

namespace Kest::Core::Text {
namespace {

TEST(TextCompareTest, ComparesCodePointsThroughSimpleUpperCase) {
  EXPECT_TRUE(EqualsIgnoreCase("Node_Modules", "node_modules"));
  EXPECT_TRUE(EqualsIgnoreCase("ÉCOLE", "école"));
  EXPECT_TRUE(EqualsIgnoreCase("straße", "STRAßE"));  // ß has no simple upper case
  EXPECT_FALSE(EqualsIgnoreCase("strasse", "straße"));
  EXPECT_FALSE(EqualsIgnoreCase("ab", "abc"));
  // Different byte lengths, same upper case: ı (U+0131) and i both map to I.
  EXPECT_TRUE(EqualsIgnoreCase("\xC4\xB1", "i"));
  EXPECT_TRUE(EndsWithIgnoreCase("file.\xC4\xB1", ".I"));
  EXPECT_TRUE(StartsWithIgnoreCase("ÉTÉ/x", "été"));
}

TEST(TextCompareTest, StrayBytesCompareAsThemselves) {
  EXPECT_TRUE(EqualsIgnoreCase("a\xFF", "A\xFF"));
  EXPECT_FALSE(EqualsIgnoreCase("a\xFF", "a\xFE"));
  EXPECT_TRUE(EndsWithIgnoreCase("x\xC3", "\xC3"));
  EXPECT_FALSE(EndsWithIgnoreCase("\xC3\xA9", "\xA9"));  // not a split of é
  EXPECT_TRUE(EndsWithIgnoreCase("abc", ""));
  EXPECT_FALSE(EndsWithIgnoreCase("bc", "abc"));
}

TEST(TextCompareTest, SetLooksUpIgnoringCase) {
  IgnoreCaseSet set{".Jpg", ".ÉTÉ"};
  EXPECT_TRUE(set.contains(std::string_view(".JPG")));
  EXPECT_TRUE(set.contains(std::string_view(".été")));
  EXPECT_FALSE(set.contains(std::string_view(".jpeg")));
}

}  // namespace
}  // namespace Kest::Core::Text
