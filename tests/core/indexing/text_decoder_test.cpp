#include "core/indexing/text_decoder.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace Kest::Core::Indexing {
namespace {

using Storage::SkipReason;
using namespace std::string_literals;

const std::string kReplacement = "\xEF\xBF\xBD";

// All forms of Decode must agree; returns the text or "<reason>".
std::string Decode(const std::string& bytes, int32_t limit = INT32_MAX) {
  TextDecoder::Decoded copied =
      TextDecoder::Decode(std::as_bytes(std::span(bytes.data(), bytes.size())), limit);
  TextDecoder::Decoded owned = TextDecoder::Decode(std::string(bytes), limit);
  std::string storage = "left from an earlier file";
  TextDecoder::DecodedView viewed = TextDecoder::DecodeView(bytes, storage, limit);
  EXPECT_EQ(copied, owned);
  if (const auto* text = std::get_if<std::string>(&copied)) {
    EXPECT_EQ(viewed, TextDecoder::DecodedView(*text));
    return *text;
  }
  SkipReason reason = std::get<SkipReason>(copied);
  EXPECT_EQ(viewed, TextDecoder::DecodedView(reason));
  return reason == SkipReason::Binary ? "<binary>" : "<long-lines>";
}

TEST(TextDecoderTest, ByteOrderMarksAndZeroBytes) {
  struct Case {
    std::string bytes, expected;
  };
  const Case cases[] = {
      {"", ""},
      {"\0"s, "<binary>"},
      {"\xFF\xFE", ""},
      {"\xEF\xBB\xBF", ""},
      {"\xEF\xBB\xBFhi", "hi"},
      {"\xEF\xBB", kReplacement},
      {"\xFF\xFE"
       "a\0b\0"s,
       "ab"},
      {"\xFE\xFF"
       "\0a\0b"s,
       "ab"},
      {"a\0b\0"s, "<binary>"},
      {"\xFF\xFE"
       "a\0b"s,
       "a" + kReplacement},      // odd length
      {"\xFF\xFE\0\0"s, "\0"s},  // UTF-16 LE, not UTF-32
      {"\xFF\xFE"
       "\x3D\xD8\x00\xDE"s,
       "\xF0\x9F\x98\x80"},  // surrogate pair
      {"\xFF\xFE"
       "\x3D\xD8"
       "a\0"s,
       kReplacement + "a"},  // unpaired high
      {"\xFF\xFE"
       "\x00\xDE"s,
       kReplacement},  // unpaired low
      {"\xFF\xFE"
       "\xE9\x00"s,
       "é"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Decode(c.bytes), c.expected) << testing::PrintToString(c.bytes);
}

TEST(TextDecoderTest, ZeroByteTestLooksAtTheFirst8192BytesOnly) {
  std::string bytes(8192, 'a');
  bytes += '\0';
  EXPECT_EQ(Decode(bytes), bytes);  // U+0000 stays in the text
  bytes[8191] = '\0';
  EXPECT_EQ(Decode(bytes), "<binary>");
}

TEST(TextDecoderTest, OneReplacementPerMaximalInvalidSubpart) {
  const std::string r = kReplacement;
  struct Case {
    std::string bytes, expected;
  };
  // The examples of the Unicode standard's discussion of U+FFFD substitution.
  const Case cases[] = {
      {"a\x80"
       "b",
       "a" + r + "b"},
      {"\xC0\xAF", r + r},                  // overlong lead
      {"\xE0\x80\x80", r + r + r},          // E0 needs A0..BF
      {"\xED\xA0\x80", r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xF5\x80", r + r},
      {"\xE1\x80", r},  // truncated at the end
      {"\xE1\x80"
       "a",
       r + "a"},
      {"\xF0\x9F\x98"
       "x",
       r + "x"},
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + r + r + r + "b" + r + "c" + r + r + "d"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "café € \xF0\x9F\x98\x80"},
      {"\xEF\xBB\xBF\xFF", r},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Decode(c.bytes), c.expected) << testing::PrintToString(c.bytes);
}

TEST(TextDecoderTest, LongLinesAreCountedInUtf16Units) {
  auto line = [](std::size_t units) { return std::string(units, 'x'); };
  struct Case {
    std::string text;
    bool expected;
  };
  const Case cases[] = {
      {line(5000) + "\r\n" + line(10), false},
      {line(5000) + "\n", false},
      {line(5000), false},
      {line(5001) + "\n", true},
      {line(5001) + "\r\n", true},
      {"a\n" + line(5001), true},  // last line without a line feed
      {line(4999) + "\r" + "\n", false},
      {line(4999) + "\r" + "y\n", true},  // a CR not before LF counts
      {line(5000) + "\r", true},          // last line: the CR counts
      {line(3000) + "\n" + line(3000) + "\n" + line(5000), false},
      {std::string(2500, '\0') + "\n", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextDecoder::HasLineLongerThan(c.text, 5000), c.expected) << c.text.size();
  }
  // é is one unit in two bytes, € one unit in three, an emoji two units in four.
  std::string accents, euros, emoji;
  for (int i = 0; i < 5000; ++i) accents += "é", euros += "€";
  for (int i = 0; i < 2500; ++i) emoji += "\xF0\x9F\x98\x80";
  EXPECT_FALSE(TextDecoder::HasLineLongerThan(accents + "\n" + euros + "\r\n" + emoji, 5000));
  EXPECT_TRUE(TextDecoder::HasLineLongerThan(euros + "a\n", 5000));
  EXPECT_TRUE(TextDecoder::HasLineLongerThan(emoji + "a", 5000));
  EXPECT_TRUE(TextDecoder::HasLineLongerThan(euros + "€€€€€€€€€", 5000));
  EXPECT_FALSE(TextDecoder::HasLineLongerThan(line(100000), INT32_MAX));
  EXPECT_TRUE(TextDecoder::HasLineLongerThan("", -1));
}

TEST(TextDecoderTest, DecodeReportsLongLinesAfterDecoding) {
  // 5000 units in UTF-16 are 10002 bytes with the mark: the limit is on units.
  std::string utf16 = "\xFF\xFE";
  for (int i = 0; i < 5000; ++i) utf16 += "x\0"s;
  EXPECT_EQ(Decode(utf16, 5000), std::string(5000, 'x'));
  EXPECT_EQ(Decode(utf16 + "y\0"s, 5000), "<long-lines>");
  EXPECT_EQ(Decode(std::string(5001, 'x'), 5000), "<long-lines>");
  EXPECT_EQ(Decode(std::string(5001, 'x'), INT32_MAX), std::string(5001, 'x'));
  // A repaired byte is one unit, whatever its length in bytes.
  EXPECT_EQ(Decode(std::string(4999, 'x') + "\xFF", 5000), std::string(4999, 'x') + kReplacement);
}

}  // namespace
}  // namespace Kest::Core::Indexing
