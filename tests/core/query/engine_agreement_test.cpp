// One meaning for a pattern whichever engine runs a line. A line of ASCII
// alone may be run by another engine than a line beyond ASCII, and rewrites
// made for one engine must not change what the other finds. Each row runs
// once with its lines as given and once with a private-use character
// (U+E000) after each of them: a character that is no word character, no
// letter, digit or space and has no case, so it changes no match of a
// pattern that does not ask for it, while it sends every line down the
// path for lines beyond ASCII. Rows whose pattern could see it (".", "$",
// negated classes) set Twin false and hold lines of both kinds themselves.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/query/search_pattern.h"

namespace Kest::Core::Query {
namespace {

// Line, start and end (UTF-16 units) of a match.
struct At {
  int32_t Line, Start, End;
  bool operator==(const At&) const = default;
};
std::ostream& operator<<(std::ostream& out, const At& at) {
  return out << "(" << at.Line << ", " << at.Start << ", " << at.End << ")";
}

struct Row {
  const char* Pattern;
  // w: whole word; F: fixed string; i: ignore case; s: case-sensitive;
  // otherwise smart case, as the search command's default.
  const char* Flags;
  std::vector<std::string> Lines;
  std::vector<At> Expected;
  bool Twin = true;
};

constexpr const char* kTail = "\uE000";

std::vector<std::string> Odd() {
  return {"x\u00b2y", "x\u216by", "x\u0301y", "x\u203fy", "x\vy", "x\u180ey", "x_y"};
}

// Each of these lines (of three characters) matched as a whole.
std::vector<At> Whole(std::initializer_list<int32_t> lines) {
  std::vector<At> places;
  for (int32_t line : lines) places.push_back({line, 0, 3});
  return places;
}

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      // Whole words are the matches of \b(?:P)\b, in every mode.
      {"ab|abc|abc.e", "w", {"abc-ef"}, {{1, 0, 3}}},
      {"\\b(?:ab|abc|abc.e)\\b", "", {"abc-ef"}, {{1, 0, 3}}},
      {"a.*?", "w", {"abc-ef", "\u00e9 abc-ef"}, {{1, 0, 3}, {2, 2, 5}}, false},
      {"[^\\d]{1,2}",
       "w",
       {"ab cd", "x\u00e9 y"},
       {{1, 0, 2}, {1, 2, 3}, {1, 3, 5}, {2, 0, 2}, {2, 2, 4}},
       false},
      {"a?", "w", {"a ba", "ab"}, {{1, 0, 1}, {2, 0, 0}}},
      {"foo|foobar", "w", {"foobar foo_x foo"}, {{1, 0, 6}, {1, 13, 16}}},
      {"a.*b", "w", {"aaab aabc ab"}, {{1, 0, 12}}},
      {"a.*b", "w", {"aaabc", std::string(4990, 'a') + "bc"}, {}},
      {"caf\u00e9", "w", {"un caf\u00e9 noir", "caf\u00e9s", "xcaf\u00e9"}, {{1, 3, 7}}},
      {"(\\w+)+\\d", "w", {"\u00e9\u00e9\u00e9! \u00e9\u00e97"}, {{1, 5, 8}}},
      // Explicit word boundaries beyond ASCII.
      {"\\bb", "", {"ab", "\u00e9b", " b"}, {{3, 1, 2}}},
      {"x\\b", "", {"x\u00e9", "x-"}, {{2, 0, 1}}},
      {"\\b(?:a+)+b", "", {"\u00e9 aab", "\u00e9aab"}, {{1, 2, 5}}},
      // Where backtracking would take far longer than its time-out.
      {"\\b(?:a+)+b", "", {"\u00e9 " + std::string(40, 'a') + "c b"}, {}},
      {"(?:[^\\W_]+)+b", "", {"\u00e9 " + std::string(40, 'a') + "c b"}, {}},
      // Classes under ignore case: a class matches a character when one of
      // its case forms is a member, named classes as much as ranges.
      {"q[[:upper:]]x", "", {"qax", "\u00e9 qax", "q1x"}, {{1, 0, 3}, {2, 2, 5}}},
      {"\\bq[[:upper:]]x", "", {"qax", "\u00e9 qax"}, {{1, 0, 3}, {2, 2, 5}}},
      {"q\\p{Lu}x(?!z)", "", {"qax", "\u00e9 qax", "q\u00dfx"}, {{1, 0, 3}, {2, 2, 5}, {3, 0, 3}}},
      {"q\\p{Lu}x", "", {"qax", "\u00e9 qax", "q\u00dfx"}, {{1, 0, 3}, {2, 2, 5}, {3, 0, 3}}},
      {"q\\P{Lu}x", "", {"qax", "q1x", "\u00e9 qax"}, {{2, 0, 3}}},
      {"\\bq\\P{Lu}x", "", {"qax", "q1x", "\u00e9 qax"}, {{2, 0, 3}}},
      {"q[[:lower:]]x(?!z)", "", {"qAx", "q\u00c9x", "q1x"}, {{1, 0, 3}, {2, 0, 3}}},
      {"q[[:upper:]]x", "s", {"qax", "qAx"}, {{2, 0, 3}}},
      // An inline (?i) ignores case as -i does, classes included, and only
      // within its group.
      {"(?i)x[[:upper:]]y", "s", {"xay", "x1y"}, Whole({1})},
      {"(?i)x[[:upper:]]y(?!z)", "s", {"xay", "x1y"}, Whole({1})},
      {"x(?i:\\p{Lu})y\\p{Lu}", "s", {"xayA", "xayb"}, {{1, 0, 4}}},
      {"x(?i:\\p{Lu})y\\p{Lu}(?!z)", "s", {"xayA", "xayb"}, {{1, 0, 4}}},
      // Ignoring case, a negated class is the complement of the folded set.
      {"x[[:^lower:]]y", "", {"xAy", "xay", "x1y"}, Whole({3})},
      {"x[[:^lower:]]y(?!z)", "", {"xAy", "xay", "x1y"}, Whole({3})},
      {"x[^[:^lower:]1]y(?!z)", "", {"xAy", "x1y", "x\u00e9y"}, Whole({1, 3})},
      // Case forms are those of folding, as for literals: \u0131 and \u0130
      // fold to nothing else; \u00b5, \u017f and U+0345 fold to letters of
      // both cases.
      {"\\p{Lu}",
       "i",
       {"\u0131", "\u0130", "\u00b5", "\u017f", "\u0345"},
       {{2, 0, 1}, {3, 0, 1}, {4, 0, 1}, {5, 0, 1}}},
      {"\\p{Lu}(?!z)",
       "i",
       {"\u0131", "\u0130", "\u00b5", "\u017f", "\u0345"},
       {{2, 0, 1}, {3, 0, 1}, {4, 0, 1}, {5, 0, 1}}},
      {"\\p{Ll}(?!z)",
       "i",
       {"\u0131", "\u0130", "\u00b5", "\u017f", "\u0345"},
       {{1, 0, 1}, {3, 0, 1}, {4, 0, 1}, {5, 0, 1}}},
      {"[[:alpha:]](?!z)", "i", {"\u0345", "-"}, {{1, 0, 1}}},
      // A class within a negated class.
      {"x[^\\W[:^punct:]]y", "s", {"x\u03a3y", "x_y"}, Whole({2})},
      {"x[^\\W[:^punct:]]y(?!z)", "s", {"x\u03a3y", "x_y"}, Whole({2})},
      // [:punct:] holds "_", a word character.
      {"\\b(?:[[:punct:]])\\b", "s", {"\u00e9 _", "a _"}, {{1, 2, 3}, {2, 2, 3}}},
      // A repeated group that can match empty is PCRE2's.
      {"(\\D??a?){1,}", "s", {"a e"}, {{1, 0, 1}}},
      // Script properties are the script alone, not its extensions.
      {"a\\p{Han}b", "", {"a\u30fbb", "a\u4e00b"}, {{2, 0, 3}}},
      {"a\\p{Han}b(?!z)", "", {"a\u30fbb", "a\u4e00b"}, {{2, 0, 3}}},
      {"a\\p{Arabic}b", "", {"a\u0640b", "a\u0628b"}, {{2, 0, 3}}},
      {"a\\p{Arabic}b(?!z)", "", {"a\u0640b", "a\u0628b"}, {{2, 0, 3}}},
      // A script's names, short and long, in the spellings the engines take.
      {"x\\p{Kana}y", "s", {"x\u30fcy", "x\u30aby"}, Whole({2})},
      {"x\\p{Katakana}y", "s", {"x\u30fcy", "x\u30aby"}, Whole({2})},
      {"x\\p{katakana}y(?!z)", "s", {"x\u30fcy", "x\u30aby"}, Whole({2})},
      {"a\\p{Hani}b", "", {"a\u30fbb", "a\u4e00b"}, {{2, 0, 3}}},
      {"a\\p{Arab}b", "", {"a\u0640b", "a\u0628b"}, {{2, 0, 3}}},
      // Negated members of a class mean what they mean alone. The odd lines
      // are x?y with ? a No digit, an Nl number, a non-spacing mark, a
      // connector, a vertical tab, U+180E (no space since Unicode 6.3), "_";
      // "(?!z)" hands a pattern to the backtracking engine.
      {"x\\wy", "", Odd(), Whole({3, 4, 7})},
      {"x[^\\W]y", "", Odd(), Whole({3, 4, 7})},
      {"x[^\\W]y(?!z)", "", Odd(), Whole({3, 4, 7})},
      {"x\\Wy", "", Odd(), Whole({1, 2, 5, 6})},
      {"x[\\W_]y", "", Odd(), Whole({1, 2, 5, 6, 7})},
      {"x[\\W_]y(?!z)", "", Odd(), Whole({1, 2, 5, 6, 7})},
      {"x[^\\W_]y", "", Odd(), Whole({3, 4})},
      {"x[^\\W\\x{203f}_]y", "", Odd(), Whole({3})},
      {"x\\sy", "", Odd(), Whole({5})},
      {"x[^\\S]y", "", Odd(), Whole({5})},
      {"x[^\\S]y(?!z)", "", Odd(), Whole({5})},
      {"x[^\\S\\W]y", "", Odd(), {}},
      {"x[\\S\\W]y", "", Odd(), Whole({1, 2, 3, 4, 5, 6, 7})},
      {"x[\\W-]y", "", {"x-y", "xay", "x\u00b2y"}, Whole({1, 3})},
      // Negated POSIX classes.
      {"x[[:^alpha:]]y", "", {"x\u00e9y", "x1y"}, Whole({2})},
      {"x[[:^alpha:]]y(?!z)", "", {"x\u00e9y", "x1y"}, Whole({2})},
      {"x[^[:alpha:]]y", "", {"x\u00e9y", "x1y"}, Whole({2})},
      {"x[^[:^alpha:]]y", "", {"x\u00e9y", "x1y"}, Whole({1})},
      {"x[[:^digit:]a]y", "", {"x\u0663y", "xay", "x\u00e9y"}, Whole({2, 3})},
      {"x[^[:^space:]]y", "", {"x\u2003y", "x y", "x\u00e9y"}, Whole({1, 2})},
      {"x[[:^space:][:^alpha:]]y", "", {"x\u2003y", "x\u00e9y"}, Whole({1, 2})},
      // A count with leading zeros is the count.
      {"x{03}", "", {"xxx", "x{03}", "\u00e9 xxx"}, {{1, 0, 3}, {3, 2, 5}}},
      {"x{03}(?!z)", "", {"xxx", "x{03}", "\u00e9 xxx"}, {{1, 0, 3}, {3, 2, 5}}},
      {"ax{00}b", "", {"ab", "ax{00}b"}, {{1, 0, 2}}},
      {"ax{002}b", "", {"axxb", "ax{002}b"}, {{1, 0, 4}}},
      {"ax{01,2}b", "", {"ab", "axb", "axxxb"}, {{2, 0, 3}}},
      {"ax{0,03}b", "", {"ab", "axxxb", "axxxxb"}, {{1, 0, 2}, {2, 0, 5}}},
      {"ax{1,03}b", "", {"axxxb", "axxxxb"}, {{1, 0, 5}}},
  };
  return rows;
}

SearchPattern Compile(const Row& row) {
  std::string flags = row.Flags;
  CaseMode mode = CaseMode::Smart;
  if (flags.find('i') != std::string::npos) mode = CaseMode::Insensitive;
  if (flags.find('s') != std::string::npos) mode = CaseMode::Sensitive;
  return SearchPattern::Create(row.Pattern, flags.find('F') != std::string::npos, mode,
                               flags.find('w') != std::string::npos);
}

// The lines joined by line feeds, each with the tail after it.
std::string Text(const Row& row, std::string_view tail) {
  std::string text;
  for (const std::string& line : row.Lines) text += line + std::string(tail) + "\n";
  return text;
}

void ExpectMatches(const SearchPattern& pattern, const std::string& text,
                   const std::vector<At>& expected) {
  std::vector<LineMatch> sink;
  int32_t count = pattern.Match(text, 1000, &sink);
  std::vector<At> places;
  for (const LineMatch& match : sink) places.push_back({match.Line, match.Start, match.End});
  EXPECT_EQ(places, expected);
  EXPECT_EQ(count, static_cast<int32_t>(expected.size()));
  // Counting and listing files pass no sink.
  EXPECT_EQ(pattern.Match(text, 1000, nullptr), count);
  EXPECT_EQ(pattern.Match(text, 1, nullptr), count > 0 ? 1 : 0);
}

TEST(EngineAgreement, EveryRowMeansTheSameOnLinesOfBothKinds) {
  for (const Row& row : Rows()) {
    SearchPattern pattern = Compile(row);
    for (std::string_view tail : {std::string_view(), std::string_view(kTail)}) {
      if (!tail.empty() && !row.Twin) continue;
      SCOPED_TRACE(std::string(row.Pattern) + " [" + row.Flags + "]" +
                   (tail.empty() ? "" : " with a tail beyond ASCII"));
      ExpectMatches(pattern, Text(row, tail), row.Expected);
      // Each line alone, as a name is matched.
      for (std::size_t i = 0; i < row.Lines.size(); ++i) {
        SearchPattern::Hit hit = pattern.FirstMatch(row.Lines[i] + std::string(tail));
        bool expected = false;
        for (const At& at : row.Expected) {
          if (at.Line != static_cast<int32_t>(i + 1)) continue;
          expected = true;
          EXPECT_EQ(hit, (SearchPattern::Hit{true, at.Start, at.End - at.Start}));
          break;
        }
        if (!expected) {
          EXPECT_FALSE(hit.Found) << row.Lines[i];
        }
      }
    }
  }
}

}  // namespace
}  // namespace Kest::Core::Query
