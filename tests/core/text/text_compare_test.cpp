#include "core/text/text_compare.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "core/text/utf8.h"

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
  EXPECT_EQ(PrefixLengthIgnoreCase("ÉTÉ/x", "été"), 5u);
  EXPECT_EQ(PrefixLengthIgnoreCase("I/x", "\xC4\xB1"), 1u);
  EXPECT_EQ(PrefixLengthIgnoreCase("ab", "abc"), std::nullopt);
  EXPECT_EQ(PrefixLengthIgnoreCase("ab", ""), 0u);
}

TEST(TextCompareTest, StrayBytesCompareAsThemselves) {
  EXPECT_TRUE(EqualsIgnoreCase("a\xFF", "A\xFF"));
  EXPECT_FALSE(EqualsIgnoreCase("a\xFF", "a\xFE"));
  EXPECT_TRUE(EndsWithIgnoreCase("x\xC3", "\xC3"));
  EXPECT_FALSE(EndsWithIgnoreCase("\xC3\xA9", "\xA9"));  // not a split of é
  EXPECT_TRUE(EndsWithIgnoreCase("abc", ""));
  EXPECT_FALSE(EndsWithIgnoreCase("bc", "abc"));
}

TEST(TextCompareTest, UpperInvariantIsTheSimpleMapping) {
  EXPECT_EQ(UpperInvariant("stra\u00DFe \u00E9t\u00E9 \u0131"), "STRA\u00DFE \u00C9T\u00C9 I");
  EXPECT_EQ(UpperInvariant("\u1E9E"), "\u1E9E");  // ẞ is upper case already
  EXPECT_FALSE(EqualsIgnoreCase("\u00DF", "\u1E9E"));
  EXPECT_EQ(UpperInvariant("a\xFF\xC3"), "A\xFF\xC3");
  EXPECT_EQ(UpperInvariant("\U00010428"), "\U00010400");  // Deseret
}

TEST(TextCompareTest, UpperInvariantKeepsUtf16LengthAndAgreesWithEquals) {
  // Path keys rely on the length; sets and deduplication on the agreement.
  for (char32_t c = 0; c < 0x110000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string text;
    AppendCodePoint(text, c);
    std::string upper = UpperInvariant(text);
    ASSERT_EQ(Utf16Length(upper), Utf16Length(text)) << std::hex << static_cast<uint32_t>(c);
    ASSERT_TRUE(EqualsIgnoreCase(text, upper)) << std::hex << static_cast<uint32_t>(c);
  }
}

TEST(TextCompareTest, SetLooksUpIgnoringCase) {
  IgnoreCaseSet set{".Jpg", ".ÉTÉ"};
  EXPECT_TRUE(set.contains(std::string_view(".JPG")));
  EXPECT_TRUE(set.contains(std::string_view(".été")));
  EXPECT_FALSE(set.contains(std::string_view(".jpeg")));
}

}  // namespace
}  // namespace Kest::Core::Text
