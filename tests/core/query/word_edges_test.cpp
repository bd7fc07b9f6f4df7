// \b and \B at the edges of a pattern run on RE2 on every line, beyond ASCII
// too, and find what PCRE2 finds: each row's pattern is compared, over its
// lines together and each line alone, with itself followed by "(?!\x{1})",
// a look-ahead that no line here fails but that only PCRE2 reads.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/query/search_pattern.h"

namespace Kest::Core::Query {
namespace {

using Engine = SearchRegex::Engine;

struct Row {
  const char* Pattern;
  // w: whole word; i: ignore case; otherwise case-sensitive.
  const char* Flags;
  // Whether RE2 runs every line, or PCRE2 those beyond ASCII.
  Engine Expected;
  std::vector<std::string> Lines = {};
};

// Word and non-word characters, ASCII and not, at the starts and ends of
// lines and between each other.
const std::vector<std::string>& CommonLines() {
  static const std::vector<std::string> lines = {
      "x aab",
      "\u00e9 aab",
      "\u00e9aab",
      "aab\u00e9",
      "aab \u00e9",
      "-aa-",
      "\u00e9-aa-\u00e9",
      "--",
      "\u00e9 --",
      "-- \u00e9",
      "a--b",
      "\u00e4--\u00f6",
      "\u00e4\u00e4",
      "x_y \u00e9_ _\u00e9",
      "",
      " ",
      "\u00e9",
      "-",
      "ab cd",
      "\u65e5\u672c \u30c6-",
      "\u00e9\u00e9-\u00e9\u00e9--",
      "\u2014a\u2014",
      "\u00e9\u0301b",
  };
  return lines;
}

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      // A leading \B before a word character wants one before it.
      {"\\B(?:a+)+b", "", Engine::Linear},
      {"\\B(?:a|aa)+b", "", Engine::Linear},
      {"\\Ba", "", Engine::Linear},
      {"\\B\\w", "", Engine::Linear},
      {"\\B\\w+", "", Engine::Linear},
      // Before a non-word character it wants none there, or the line's start.
      {"\\B-", "", Engine::Linear},
      {"\\B-+", "", Engine::Linear},
      {"\\B\\W", "", Engine::Linear},
      {"\\B\\W+", "", Engine::Linear},
      {"\\B[ -]", "", Engine::Linear},
      // A trailing \B, after either kind, up to the line's end.
      {"a\\B", "", Engine::Linear},
      {"\\w+\\B", "", Engine::Linear},
      {"-\\B", "", Engine::Linear},
      {"-+\\B", "", Engine::Linear},
      {"\\W+\\B", "", Engine::Linear},
      {"[-a]+?-\\B", "", Engine::Linear},
      {"-(?:-|)\\B", "", Engine::Linear},
      {"-(?:|-)\\B", "", Engine::Linear},
      {"(?:-|--)\\B", "", Engine::Linear},
      {"(?:--|-)\\B", "", Engine::Linear},
      // Both edges, of one kind or the other.
      {"\\Ba\\B", "", Engine::Linear},
      {"\\B\\w+\\B", "", Engine::Linear},
      {"\\B-+\\B", "", Engine::Linear},
      {"\\B\\W+?\\B", "", Engine::Linear},
      {"\\B(?:--|-)\\B", "", Engine::Linear},
      {"\\ba\\B", "", Engine::Linear},
      {"\\Ba\\b", "", Engine::Linear},
      {"\\b-\\B", "", Engine::Linear},
      {"\\B-\\b", "", Engine::Linear},
      {"\\B\u00e9", "", Engine::Linear},
      {"\u00e9\\B", "", Engine::Linear},
      // Anchors inside the edges.
      {"\\B^-", "", Engine::Linear},
      {"\\B^a", "", Engine::Linear},
      {"-$\\B", "", Engine::Linear},
      {"b$\\B", "", Engine::Linear},
      {"^\\B-", "", Engine::Mixed},
      // A run of one kind tests once; a run of both never passes.
      {"\\B\\Ba", "", Engine::Linear},
      {"-\\B\\B", "", Engine::Linear},
      {"\\B\\B-\\B\\B", "", Engine::Linear},
      {"\\b\\Ba", "", Engine::Mixed},
      {"a\\B\\b", "", Engine::Mixed},
      // In the middle, or in one alternative only: PCRE2 beyond ASCII.
      {"a\\Ba", "", Engine::Mixed},
      {"-\\B-", "", Engine::Mixed},
      {"\u00e9\\B\u00e9", "", Engine::Mixed},
      {"\\Ba|-", "", Engine::Mixed},
      {"a|b\\B", "", Engine::Mixed},
      {"(?:\\Ba|\\B-)", "", Engine::Mixed},
      {"\\B(?:a|\u00e9)\\B", "", Engine::Linear},
      {"\\B(?:a|-)", "", Engine::Mixed},
      {"\\B", "", Engine::Mixed},
      // Text that only looks like a trailing \B.
      {"a\\\\B", "", Engine::Linear, {"a\\B", "\u00e9a\\B", "a\\\\B"}},
      // Whole words.
      {"\\Ba", "w", Engine::Mixed},
      {"a\\B", "w", Engine::Mixed},
      {"a+", "w", Engine::Linear},
      {"-+", "w", Engine::Linear},
      // Ignoring case, and letters whose case forms are another's.
      {"\\B\u00c9", "i", Engine::Linear, {"x\u00e9", "\u00e9\u00e9", "-\u00e9", "\u00e9\u00c9"}},
      {"\\Bss\\B", "i", Engine::Linear, {"Stra\u00dfe", "STRASSE", "\u00e9sS\u00e9", "\u017fs"}},
      {"\\Bk", "i", Engine::Linear, {"\u212a\u212a", "-\u212a", "\u00e9K"}},
      {"\\BA+", "i", Engine::Linear},
  };
  return rows;
}

std::string Text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string Places(const SearchPattern& pattern, const std::string& text) {
  std::vector<LineMatch> sink;
  pattern.Match(text, 1000, &sink);
  std::string places;
  for (const LineMatch& match : sink) {
    places += "(" + std::to_string(match.Line) + "," + std::to_string(match.Start) + "," +
              std::to_string(match.End) + ")";
  }
  return places.empty() ? "none" : places;
}

TEST(WordEdges, BoundaryTestsAtTheEdgesRunOnRe2AndFindWhatPcre2Finds) {
  for (const Row& row : Rows()) {
    std::string flags = row.Flags;
    CaseMode mode =
        flags.find('i') != std::string::npos ? CaseMode::Insensitive : CaseMode::Sensitive;
    bool whole_word = flags.find('w') != std::string::npos;
    SCOPED_TRACE(std::string(row.Pattern) + " [" + row.Flags + "]");
    SearchPattern typed = SearchPattern::Create(row.Pattern, false, mode, whole_word);
    SearchPattern forced =
        SearchPattern::Create(std::string(row.Pattern) + "(?!\\x{1})", false, mode, whole_word);
    ASSERT_EQ(forced.Expression()->Kind(), Engine::Backtracking);
    EXPECT_EQ(typed.Expression()->Kind(), row.Expected);
    const std::vector<std::string>& lines = row.Lines.empty() ? CommonLines() : row.Lines;
    EXPECT_EQ(Places(typed, Text(lines)), Places(forced, Text(lines)));
    for (const std::string& line : lines) {
      EXPECT_EQ(typed.FirstMatch(line), forced.FirstMatch(line)) << "name '" << line << "'";
    }
  }
}

// Backtracking would spend far longer than its time-out on these lines.
TEST(WordEdges, NestedRepeatsAfterALeadingNonBoundaryAnswerOnEveryLine) {
  std::string run = std::string(40, 'a') + "c xaab";
  for (const char* pattern : {"\\B(?:a+)+b", "\\B(?:a|aa)+b"}) {
    SCOPED_TRACE(pattern);
    SearchPattern regex = SearchPattern::Create(pattern, false, CaseMode::Sensitive, false);
    std::vector<LineMatch> sink;
    EXPECT_EQ(regex.Match("x " + run + "\n\u00e9 " + run + "\n", 1000, &sink), 2);
    ASSERT_EQ(sink.size(), 2u);
    EXPECT_EQ((std::vector<int32_t>{sink[0].Line, sink[0].Start, sink[0].End}),
              (std::vector<int32_t>{1, 45, 48}));
    EXPECT_EQ((std::vector<int32_t>{sink[1].Line, sink[1].Start, sink[1].End}),
              (std::vector<int32_t>{2, 45, 48}));
  }
}

}  // namespace
}  // namespace Kest::Core::Query
