#include "core/text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace Kest::Core::Text {
namespace {

TEST(Utf8Test, Utf16LengthCountsTheRepairedText) {
  struct Case {
    std::string text;
    std::size_t units;
  };
  const Case cases[] = {
      {"", 0},
      {"abcdefghij", 10},
      {"caf\u00E9 \u20AC", 6},
      {"\U0001F600x", 3},  // a surrogate pair
      {std::string(9, 'a') + "\U0001F600", 11},
      // Each maximal invalid subpart is one U+FFFD, whatever its bytes.
      {"\x80\x80", 2},
      {"\xFF", 1},
      {"\xF0\x9F\x98", 1},
      {"\xE2\x82"
       "a",
       2},
      {"\xED\xA0\x80", 3},  // an encoded surrogate: three stray bytes
  };
  for (const Case& c : cases) {
    std::string repaired;
    AppendRepairedUtf8(repaired, c.text);
    EXPECT_EQ(Utf16Length(c.text), c.units) << testing::PrintToString(c.text);
    EXPECT_EQ(Utf16Length(repaired), c.units) << testing::PrintToString(c.text);
  }
}

TEST(Utf8Test, Utf16LessOrdersByCodeUnits) {
  // U+FF5E is one unit above the high surrogates, so it sorts after an emoji
  // though its UTF-8 bytes sort before.
  EXPECT_TRUE(Utf16Less("\U0001F600", "\uFF5E"));
  EXPECT_FALSE(Utf16Less("\uFF5E", "\U0001F600"));
  EXPECT_TRUE(Utf16Less("\U0001F600", "\U0001F601"));
  EXPECT_TRUE(Utf16Less("ab", "abc"));
  EXPECT_FALSE(Utf16Less("abc", "abc"));
  EXPECT_TRUE(Utf16Less("B", "a"));
  EXPECT_TRUE(Utf16Less("\u00E9", "\uFFFE"));
  EXPECT_FALSE(Utf16Less("\xFF", "\uFFFD"));  // a stray byte reads as U+FFFD
}

TEST(Utf8Test, Utf8OffsetOfUtf16WalksTheRepairedText) {
  struct Case {
    std::string text;
    std::size_t units;
    std::size_t offset;
  };
  const Case cases[] = {
      {"abcdefghijkl", 0, 0},
      {"abcdefghijkl", 9, 9},  // past one eight-byte step
      {"abc", 7, 3},           // fewer units than asked
      {"caf\u00E9x", 4, 5},
      {"\U0001F600x", 2, 4},  // after the pair
      {"\U0001F600x", 1, 4},  // inside the pair moves past it
      {"\xE2\x82"
       "ab",
       1, 2},  // one U+FFFD for the invalid subpart
      {"\xE2\x82"
       "ab",
       2, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8OffsetOfUtf16(c.text, c.units), c.offset)
        << testing::PrintToString(c.text) << " " << c.units;
  }
}

TEST(Utf8Test, ReadCodePointRepairsAsItReads) {
  std::string text =
      "a\u00E9\U0001F600\xE2\x82"
      "b";
  std::size_t i = 0;
  std::u32string read;
  while (i < text.size()) read.push_back(ReadCodePoint(text, i));
  EXPECT_EQ(read, U"a\u00E9\U0001F600\uFFFDb");
}

}  // namespace
}  // namespace Kest::Core::Text
