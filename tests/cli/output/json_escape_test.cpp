#include "cli/output/json_escape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/output/json_allowed_chars.h"

namespace Kest::Cli::Output {
namespace {

std::string Json(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

TEST(JsonEscapeTest, MinimalEscaping) {
  struct Case {
    std::string text;
    std::string json;
  };
  const std::vector<Case> cases = {
      {"plain", "\"plain\""},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\0\x01\x1f\x7f", 4), R"("\u0000\u0001\u001F\u007F")"},
      // HTML-sensitive and other ASCII punctuation stays as it is.
      {"<>&'+/`", "\"<>&'+/`\""},
      // Letters outside ASCII appear as themselves.
      {"caf\u00E9 \u4E2D", "\"caf\u00E9 \u4E2D\""},
      // C1 controls, space separators other than U+0020, line/paragraph
      // separators, the byte-order mark, private use, noncharacters.
      {"\u0085\u00A0\u1680\u2000\u200A\u202F\u205F\u3000",
       R"("\u0085\u00A0\u1680\u2000\u200A\u202F\u205F\u3000")"},
      {"\u2028\u2029\uFEFF\uE000\uF8FF\uFDD0\uFFFE\uFFFF",
       R"("\u2028\u2029\uFEFF\uE000\uF8FF\uFDD0\uFFFE\uFFFF")"},
      // Unassigned in Unicode 16.0; U+0897 was assigned in 16.0 itself.
      {"\u0378\u0897", "\"\\u0378\u0897\""},
      // Above the Basic Multilingual Plane: the surrogate pair, upper case.
      {"\U0001F600", R"("\uD83D\uDE00")"},
      // A real U+FFFD stays; ill-formed bytes (an unpaired surrogate on
      // Windows) become \uFFFD, one per maximal invalid subpart.
      {"\uFFFD", "\"\uFFFD\""},
      {"a\xED\xA0\x80"
       "b\xE2\x82",
       R"("a\uFFFD\uFFFD\uFFFDb\uFFFD")"},
  };
  for (const Case& c : cases) EXPECT_EQ(Json(c.text), c.json) << testing::PrintToString(c.text);
}

TEST(JsonEscapeTest, AllowedTableSpotChecks) {
  struct Case {
    char32_t c;
    bool allowed;
  };
  const Case cases[] = {
      {U' ', true},    {U'~', true},    {0x1F, false},   {0x7F, false},   {0x9F, false},
      {0xA0, false},   {0xA1, true},    {0xE9, true},    {0x0377, true},  {0x0378, false},
      {0x4E2D, true},  {0x2027, true},  {0x2028, false}, {0x2029, false}, {0x202F, false},
      {0xD800, false}, {0xDFFF, false}, {0xE000, false}, {0xF8FF, false}, {0xF900, true},
      {0xFDD0, false}, {0xFEFF, false}, {0xFFFD, true},  {0xFFFE, false}, {0x1F600, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsJsonAllowed(c.c), c.allowed) << std::hex << static_cast<uint32_t>(c.c);
  }
}

TEST(JsonEscapeTest, TableIsAscendingAndDisjoint) {
  ASSERT_GT(kJsonAllowedRangeCount, 100u);
  for (std::size_t i = 0; i < kJsonAllowedRangeCount; ++i) {
    EXPECT_LE(kJsonAllowedRanges[i].First, kJsonAllowedRanges[i].Last);
    if (i > 0) {
      EXPECT_GT(kJsonAllowedRanges[i].First, kJsonAllowedRanges[i - 1].Last + 1);
    }
  }
}

}  // namespace
}  // namespace Kest::Cli::Output
