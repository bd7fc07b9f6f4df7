#include "core/query/search_pattern.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/text/pcre2_regex.h"

namespace Kest::Core::Query {
namespace {

using Engine = SearchRegex::Engine;

SearchPattern Regex(std::string_view pattern, CaseMode mode = CaseMode::Sensitive) {
  return SearchPattern::Create(pattern, false, mode, false);
}

std::vector<LineMatch> Matches(const SearchPattern& pattern, std::string_view text,
                               int32_t max = 1000) {
  std::vector<LineMatch> sink;
  int32_t count = pattern.Match(text, max, &sink);
  EXPECT_EQ(count, static_cast<int32_t>(sink.size()));
  // Without a sink the count is the same.
  EXPECT_EQ(pattern.Match(text, max, nullptr), count);
  return sink;
}

// Line, start and end of every match, for compact expectations.
struct At {
  int32_t Line, Start, End;
  bool operator==(const At&) const = default;
};
std::ostream& operator<<(std::ostream& out, const At& at) {
  return out << "(" << at.Line << ", " << at.Start << ", " << at.End << ")";
}
std::vector<At> Places(const SearchPattern& pattern, std::string_view text, int32_t max = 1000) {
  std::vector<At> places;
  for (const LineMatch& match : Matches(pattern, text, max)) {
    places.push_back({match.Line, match.Start, match.End});
  }
  return places;
}

TEST(SearchPattern, ChoosesPlainSubstringOrAnEngine) {
  struct Case {
    std::string Pattern;
    bool Fixed, WholeWord;
    bool Plain;
    Engine Expected;  // for regex mode
  };
  const std::vector<Case> cases = {
      {"a.b", true, false, true, {}},
      {"a.b", false, false, false, Engine::Linear},
      {"a}b]c", false, false, true, {}},
      {"(x", true, false, true, {}},
      {"foo", false, true, false, Engine::Linear},
      {"a.b", true, true, false, Engine::Linear},
      {"", false, false, false, Engine::Linear},
      {"", true, false, false, Engine::Linear},
      {"a\nb", true, false, false, Engine::Linear},
      {"a\rb", false, false, false, Engine::Linear},
      {"\\w+", false, false, false, Engine::Linear},
      {"\\s\\S\\d\\D\\W[\\w\\d\\D][^\\s][\\W]", false, true, false, Engine::Linear},
      {"[[:alpha:]]", false, false, false, Engine::Linear},
      {"[\\W\\d][^\\W_][[:^alpha:]x]", false, false, false, Engine::Linear},
      // RE2 reads \b by ASCII alone: at the pattern's edges it is tested
      // around RE2's matches, elsewhere lines beyond ASCII take PCRE2.
      {"\\bfoo", false, false, false, Engine::Linear},
      {"\\bfoo|bar", false, false, false, Engine::Mixed},
      {"x\\B", false, true, false, Engine::Mixed},
      {"(?<=a)b", false, false, false, Engine::Backtracking},
      {"foo(?!bar)", false, false, false, Engine::Backtracking},
      {"(a)\\1", false, false, false, Engine::Backtracking},
      {"(?>a+)b", false, false, false, Engine::Backtracking},
      {"(a)?(?(1)b|c)", false, false, false, Engine::Backtracking},
      {"(?<=\\w)b", false, false, false, Engine::Backtracking},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Pattern);
    auto pattern = SearchPattern::Create(c.Pattern, c.Fixed, CaseMode::Sensitive, c.WholeWord);
    ASSERT_EQ(pattern.LiteralText().has_value(), c.Plain);
    ASSERT_EQ(pattern.Expression() == nullptr, c.Plain);
    if (c.Plain) {
      EXPECT_EQ(*pattern.LiteralText(), c.Pattern);
    } else {
      EXPECT_EQ(pattern.Expression()->Kind(), c.Expected);
    }
  }
}

TEST(SearchPattern, FixedStringsMatchThemselvesAndWholeWordsStandAlone) {
  auto fixed = SearchPattern::Create("a.b", true, CaseMode::Sensitive, false);
  EXPECT_EQ(Places(fixed, "axb a.b"), (std::vector<At>{{1, 4, 7}}));
  EXPECT_EQ(Places(Regex("a.b"), "axb a.b"), (std::vector<At>{{1, 0, 3}, {1, 4, 7}}));

  // Escaped for the engine: every punctuation character means itself.
  auto punctuation = SearchPattern::Create("(a+)[b]{1}\\$", true, CaseMode::Sensitive, true);
  EXPECT_EQ(Places(punctuation, "aab x(a+)[b]{1}\\$x"), (std::vector<At>{{1, 5, 17}}));

  auto word = SearchPattern::Create("foo", false, CaseMode::Sensitive, true);
  EXPECT_EQ(Places(word, "foobar foo_x foo\nfoo.bar"), (std::vector<At>{{1, 13, 16}, {2, 0, 3}}));
  auto alternatives = SearchPattern::Create("foo|foobar", false, CaseMode::Sensitive, true);
  EXPECT_EQ(Places(alternatives, "foobar"), (std::vector<At>{{1, 0, 6}}));
}

TEST(SearchPattern, WordsAndWordCharactersBeyondAscii) {
  // RE2 alone would see no boundary between f and é, and none after é.
  auto cafe = SearchPattern::Create("café", false, CaseMode::Smart, true);
  EXPECT_EQ(Places(cafe, "un café noir\ncafés\nxcafé\nCAFÉ!"),
            (std::vector<At>{{1, 3, 7}, {4, 0, 4}}));
  auto fixed_cafe = SearchPattern::Create("café", true, CaseMode::Sensitive, true);
  EXPECT_EQ(Places(fixed_cafe, "écafé café"), (std::vector<At>{{1, 6, 10}}));

  auto words = Regex("\\w+");
  EXPECT_EQ(
      Places(words, "naïve café\nplain ascii\nŽluťoučký kůň 😀 ok"),
      (std::vector<At>{
          {1, 0, 5}, {1, 6, 10}, {2, 0, 5}, {2, 6, 11}, {3, 0, 9}, {3, 10, 13}, {3, 17, 19}}));
  EXPECT_EQ(Places(Regex("\\d+"), "x ٣٤ 12"), (std::vector<At>{{1, 2, 4}, {1, 5, 7}}));
  EXPECT_EQ(Places(Regex("[[:upper:]]"), "aÉb"), (std::vector<At>{{1, 1, 2}}));
}

TEST(SearchPattern, ClassesMeanTheSameOnEveryLine) {
  // Each line once as it is and once with a character beyond ASCII after
  // it, which once sent the line to the other engine.
  struct Case {
    const char* Pattern;
    const char* Line;
    bool Matches;
  };
  const Case cases[] = {
      {"a\\sb", "a\vb", true},        {"a\\sb", "a\u2003b", true},
      {"a\\sb", "a\u0085b", true},    {"a\\Sb", "a\vb", false},
      {"a[\\s]b", "a\fb", true},      {"a[^\\s]b", "a\u2028b", false},
      {"<\\d>", "<\u0663>", true},    {"<\\D>", "<\u0663>", false},
      {"<\\w+>", "<_\u0301x>", true}, {"<\\w>", "<\u2460>", false},  // a digit, not Nd
      {"<\\W>", "<\u00a0>", true},    {"<[[:digit:]]>", "<\u0663>", true},
      {"\\bb", "ab", false},          {"\\bb", "\u00e9b", false},
      {"\\Bb", "\u00e9b", true},      {"x\\b", "x\u00e9", false},
  };
  for (const Case& c : cases) {
    for (std::string suffix : {"", " \u00e9"}) {
      std::string line = std::string(c.Line) + suffix;
      SCOPED_TRACE(std::string(c.Pattern) + " on " + line);
      EXPECT_EQ(Regex(c.Pattern).FirstMatch(line).Found, c.Matches);
    }
  }
}

TEST(SearchPattern, SingleByteEscapeIsRefused) {
  for (const char* pattern : {"\\C", "caf\\C\\C", "(?:a|\\C)(?!z)"}) {
    SCOPED_TRACE(pattern);
    try {
      Regex(pattern);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(),
                   "invalid regex: \\C (a single byte) is not supported; use . for one character");
    }
  }
  // Escaped, it is text.
  EXPECT_EQ(Places(Regex("\\\\C"), "a\\Cb"), (std::vector<At>{{1, 1, 3}}));
  EXPECT_EQ(Places(SearchPattern::Create("\\C", true, CaseMode::Sensitive, true), "x \\C y"),
            (std::vector<At>{}));
}

TEST(SearchPattern, PatternsTheLinearEngineTakesNeverTimeOut) {
  // Backtracking would take far longer than its time-out on these lines.
  std::string accented;
  for (int i = 0; i < 40; ++i) accented += "\u00e9";
  for (const char* text : {"!", "\u00e9!"}) {
    SCOPED_TRACE(text);
    auto nested = Regex("^(\\w+)+$");
    EXPECT_EQ(nested.Expression()->Kind(), Engine::Linear);
    EXPECT_EQ(nested.Match(accented + text, 10, nullptr), 0);
    EXPECT_EQ(nested.Match(accented, 10, nullptr), 1);
    auto word = SearchPattern::Create("(\\w+)+\\d", false, CaseMode::Sensitive, true);
    EXPECT_EQ(word.Match(accented + text + accented + "7", 10, nullptr), 1);
  }
}

TEST(SearchPattern, SmartCaseLooksOnlyAtLiteralUpperCaseLetters) {
  struct Case {
    std::string Pattern;
    bool Fixed;
    bool Upper;
  };
  const std::vector<Case> cases = {
      {"note", false, false},     {"Note", false, true},       {"\\Wnote", false, false},
      {"\\p{Lu}x", false, false}, {"\\P{Lu}x", false, false},  {"\\p{Lu}X", false, true},
      {"[A-Z]", false, true},     {"\\S\\D\\W", false, false}, {"\\W", true, true},
      {"élan", false, false},     {"Élan", false, true},       {"\\Élan", false, false},
      {"ß", true, false},         {"\\p{Lu", false, true},     {"x\\", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SearchPattern::HasUpperCaseLiteral(c.Pattern, c.Fixed), c.Upper) << c.Pattern;
  }

  using enum CaseMode;
  using enum SearchPattern::StringComparison;
  EXPECT_EQ(SearchPattern::Create("note", true, Smart, false).Comparison(), OrdinalIgnoreCase);
  EXPECT_EQ(SearchPattern::Create("Note", true, Smart, false).Comparison(), Ordinal);
  EXPECT_EQ(SearchPattern::Create("Note", true, Insensitive, false).Comparison(),
            OrdinalIgnoreCase);
  EXPECT_EQ(SearchPattern::Create("note", true, Sensitive, false).Comparison(), Ordinal);

  const std::string text = "NOTE\nnote\nNote";
  EXPECT_EQ(Places(Regex("note", Smart), text).size(), 3u);
  EXPECT_EQ(Places(Regex("Note", Smart), text), (std::vector<At>{{3, 0, 4}}));
  EXPECT_EQ(Places(Regex("\\Wnote|^note", Smart), text).size(), 3u);
  EXPECT_EQ(Places(Regex("\\p{Lu}OTE", Smart), text), (std::vector<At>{{1, 0, 4}}));
}

TEST(SearchPattern, IgnoringCaseUsesTheSimpleUpperCaseMapping) {
  // ſ upper-cases to S, the Kelvin sign stays itself while k becomes K; the
  // offsets are the text's own even where byte lengths differ.
  auto s = SearchPattern::Create("s", true, CaseMode::Insensitive, false);
  EXPECT_EQ(Places(s, "aſbSs"), (std::vector<At>{{1, 1, 2}, {1, 3, 4}, {1, 4, 5}}));
  auto kelvin = SearchPattern::Create("\u212Aa", true, CaseMode::Insensitive, false);
  EXPECT_EQ(Places(kelvin, "ka \u212AA \u212Aa"), (std::vector<At>{{1, 3, 5}, {1, 6, 8}}));
  auto word = SearchPattern::Create("straße", true, CaseMode::Insensitive, false);
  EXPECT_EQ(Places(word, "STRASSE Straße STRAßE"), (std::vector<At>{{1, 8, 14}, {1, 15, 21}}));
  auto greek = SearchPattern::Create("σοφία", true, CaseMode::Insensitive, false);
  EXPECT_EQ(Places(greek, "ΣΟΦΊΑ"), (std::vector<At>{{1, 0, 5}}));
}

TEST(SearchPattern, RefusedPatternsNameTheEngineProblem) {
  for (std::string bad : {"(", "a{2,1}", "[z-a]", "(?<=a+)b", "\\", "a)"}) {
    SCOPED_TRACE(bad);
    try {
      Regex(bad);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      std::string message = error.what();
      EXPECT_EQ(message.rfind("invalid regex: ", 0), 0u) << message;
      EXPECT_GT(message.size(), std::string("invalid regex: ").size());
      EXPECT_THROW(std::rethrow_if_nested(error), Text::RegexParseError);
    }
  }
  // Fixed strings and whole words of any text are fine.
  EXPECT_NO_THROW(SearchPattern::Create("(", true, CaseMode::Smart, true));
}

TEST(SearchPattern, BytesThatAreNotUtf8AreRefusedTheSameWayInEveryMode) {
  for (bool fixed : {false, true}) {
    for (bool word : {false, true}) {
      for (std::string bad :
           {std::string("ab\xff"), std::string("a.\xc3("), std::string("\xed\xa0\x80x")}) {
        SCOPED_TRACE(testing::PrintToString(bad) + (fixed ? " -F" : "") + (word ? " -w" : ""));
        try {
          (void)SearchPattern::Create(bad, fixed, CaseMode::Smart, word);
          ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
          std::size_t at = bad.find_first_of("\xff\xc3\xed") + 1;
          EXPECT_EQ(std::string(error.what()),
                    "the pattern is not valid UTF-8 (at byte " + std::to_string(at) + ")");
        }
      }
    }
  }
}

TEST(SearchPattern, BacktrackingConstructsRunOnTheFallbackEngine) {
  EXPECT_EQ(Places(Regex("(?<=a)b"), "ab cb ab"), (std::vector<At>{{1, 1, 2}, {1, 7, 8}}));
  EXPECT_EQ(Places(Regex("(\\w)\\1"), "abba x zz"), (std::vector<At>{{1, 1, 3}, {1, 7, 9}}));
  EXPECT_EQ(Places(Regex("foo(?!bar)"), "foobar foobaz"), (std::vector<At>{{1, 7, 10}}));
  // Look-behind reaches before the search position but never into the previous
  // line.
  EXPECT_EQ(Places(Regex("(?<!a)b"), "ab\nbb"), (std::vector<At>{{2, 0, 1}, {2, 1, 2}}));
  EXPECT_EQ(Places(Regex("(?i)(?<=é)X"), "éx Éx"), (std::vector<At>{{1, 1, 2}, {1, 4, 5}}));
}

TEST(SearchPattern, CatastrophicBacktrackingEndsByTheTimeOut) {
  // Exponential in the length of the run of a's: without the deadline this
  // line would take far longer than anyone waits.
  auto pattern = Regex("(?=a)(a+)+$");
  ASSERT_EQ(pattern.Expression()->Kind(), Engine::Backtracking);
  std::string line(64, 'a');
  line += '!';
  std::vector<LineMatch> sink;
  EXPECT_THROW(pattern.Match("aa\n" + line, 10, &sink), Text::RegexTimeoutError);
  // The line before the slow one was matched first.
  EXPECT_EQ(sink.size(), 1u);
  // A short line is quick.
  EXPECT_EQ(pattern.FirstMatch("aaaa"), (SearchPattern::Hit{true, 0, 4}));
}

TEST(SearchPattern, ThousandsOfNestedGroupsStayOnTheLinearEngine) {
  // Without captures the program stays as small as for non-capturing groups.
  for (std::string open : {"(", "(?:"}) {
    std::string nested;
    for (int i = 0; i < 8000; ++i) nested += open;
    nested += "ab";
    nested += std::string(8000, ')');
    auto pattern = Regex(nested);
    ASSERT_EQ(pattern.Expression()->Kind(), Engine::Linear);
    EXPECT_EQ(Places(pattern, std::string(10000, 'x') + "ab"),
              (std::vector<At>{{1, 10000, 10002}}));
  }
  // Where the backtracking engine would be needed, it refuses such nesting at once.
  std::string deep(300, '(');
  EXPECT_THROW(Regex(deep + "a" + std::string(300, ')') + "(?=b)"), std::invalid_argument);
}

TEST(SearchPattern, EngineFailuresAreNotTimeOuts) {
  // (*NO_JIT) leaves the expression without JIT code: the interpreter runs it.
  EXPECT_EQ(Places(Regex("(*NO_JIT)foo(?!x)"), "foox foo"), (std::vector<At>{{1, 5, 8}}));
  // Recursion that consumes nothing never ends: the engine refuses it at
  // once, not after filling its deepest stack, with or without JIT code.
  for (std::string endless : {"(a|(?R))+b", "(a|(?1))+b", "(*NO_JIT)(a|(?R))+b"}) {
    try {
      Regex(endless).Match("ab", 10, nullptr);
      ADD_FAILURE() << endless << " matched";
    } catch (const Text::RegexTimeoutError& error) {
      ADD_FAILURE() << endless << " reported as a time-out: " << error.what();
    } catch (const Text::RegexMatchError& error) {
      EXPECT_EQ(std::string(error.what()), "nested recursion at the same subject position")
          << endless;
    }
  }
  // A long line still gets the deep stack that backtracking over it needs.
  std::string line;
  for (int i = 0; i < 100'000; ++i) line += "ab";
  line += "c";
  EXPECT_EQ(Places(Regex("(a|b)*c(?!d)"), line), (std::vector<At>{{1, 0, 200'001}}));
}

TEST(SearchPattern, EnumeratesEmptyMatchesOncePerLine) {
  EXPECT_EQ(Places(Regex("^"), "a\nb\n"), (std::vector<At>{{1, 0, 0}, {2, 0, 0}}));
  EXPECT_EQ(Places(Regex(""), "a\n\nb"), (std::vector<At>{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}));
  EXPECT_EQ(Places(Regex("x*"), "axxb\nab\nx"), (std::vector<At>{{1, 1, 3}, {2, 0, 0}, {3, 0, 1}}));
  EXPECT_EQ(Places(Regex("b*"), "abab"), (std::vector<At>{{1, 1, 2}, {1, 3, 4}}));
  EXPECT_EQ(Places(Regex("$"), "ab\r\nc"), (std::vector<At>{{1, 2, 2}, {2, 1, 1}}));
  // After an empty match the next attempt is one character on, a whole
  // surrogate pair for a character beyond the BMP.
  EXPECT_EQ(Places(Regex("(?=😀)|😀"), "a😀"), (std::vector<At>{{1, 1, 1}}));
  EXPECT_EQ(Places(Regex("\\b"), "😀 ab"), (std::vector<At>{{1, 3, 3}}));
  // An empty text has no line, whatever the pattern.
  EXPECT_EQ(Regex("").Match("", 10, nullptr), 0);
  EXPECT_EQ(Regex("").Match("a", 0, nullptr), 0);
}

TEST(SearchPattern, SplitsLinesAtLineFeedsOnly) {
  const std::string crlf = "a\r\nb\n";
  for (bool fixed : {true, false}) {
    SCOPED_TRACE(fixed);
    auto b = SearchPattern::Create("b", fixed, CaseMode::Sensitive, false);
    EXPECT_EQ(Matches(b, crlf), (std::vector<LineMatch>{{2, "b", 0, 1}}));
    EXPECT_EQ(Matches(b, "a\rb"), (std::vector<LineMatch>{{1, "a\rb", 2, 3}}));
    auto x = SearchPattern::Create("x", fixed, CaseMode::Sensitive, false);
    EXPECT_EQ(Matches(x, "y\nx\r"), (std::vector<LineMatch>{{2, "x", 0, 1}}));
  }
  EXPECT_EQ(Places(Regex("^[ab]$"), crlf), (std::vector<At>{{1, 0, 1}, {2, 0, 1}}));
  EXPECT_EQ(Places(Regex("x$"), "y\nx\r"), (std::vector<At>{{2, 0, 1}}));
  // Patterns that need a line feed or a carriage return never match.
  EXPECT_TRUE(Places(Regex("a\\r"), "a\r\n").empty());
  EXPECT_TRUE(Places(Regex("a\\nb"), "a\nb").empty());
  EXPECT_TRUE(Places(Regex("a\\sb"), "a\nb").empty());
  EXPECT_TRUE(Places(SearchPattern::Create("a\nb", true, CaseMode::Smart, false), "a\nb").empty());
}

TEST(SearchPattern, SkipsToTheLinesThatCanMatch) {
  // Many lines, few matches: the linear engine jumps between candidate lines.
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(Places(Regex("^line 99\\d$"), text).size(), 10u);
  EXPECT_EQ(Places(Regex("^line 5$"), text), (std::vector<At>{{6, 0, 6}}));
  EXPECT_EQ(Places(Regex("0\\s+l"), text).size(), 0u);
  EXPECT_EQ(Places(Regex("\\Aline 1$"), text), (std::vector<At>{{2, 0, 6}}));
  EXPECT_EQ(Places(Regex("(?-m:^line 7$)"), text), (std::vector<At>{{8, 0, 6}}));
  EXPECT_EQ(Places(Regex("^"), text).size(), 1000u);
  // Matches over the whole text that run past a line's end are redone on the
  // line.
  EXPECT_EQ(Places(Regex("[^x]+"), "ab\ncd"), (std::vector<At>{{1, 0, 2}, {2, 0, 2}}));
  EXPECT_EQ(Places(Regex("b\\s*"), "ab\r\nb \n"), (std::vector<At>{{1, 1, 2}, {2, 0, 2}}));
  EXPECT_EQ(Places(Regex("a\\s"), "xa\nay"), (std::vector<At>{}));
}

// Lines without a literal the pattern needs are passed over; every line is
// checked here against the expression alone.
TEST(SearchPattern, PassesOverOnlyLinesThatCannotMatch) {
  const std::string text =
      "2024-01-02 and 2024/01/02\nno date\r\nabcd\n\u212Aelvin\n"
      "x->y 12-34\n[Aa]bc\nxy\u017Fz\nend-";
  struct Case {
    std::string Pattern;
    CaseMode Mode;
  };
  const std::vector<Case> cases = {
      {"[0-9]{4}-[0-9]{2}-[0-9]{2}", CaseMode::Sensitive},
      {"(abc|ABC)d", CaseMode::Sensitive},
      {"kelvi[n]", CaseMode::Insensitive},
      {"(?i)kelvin", CaseMode::Sensitive},
      {"(?si:K)elvin", CaseMode::Sensitive},
      {"(?=x)(?s-m:x)->y", CaseMode::Sensitive},
      {"xys?z", CaseMode::Insensitive},
      {"\\w+-\\w*$", CaseMode::Sensitive},
      {"[[:digit:]]-[0-9]", CaseMode::Sensitive},
      {"\\[Aa\\]", CaseMode::Sensitive},
      {"d\\r?$", CaseMode::Sensitive},
  };
  for (const Case& c : cases) {
    auto pattern = Regex(c.Pattern, c.Mode);
    std::vector<int32_t> expected;
    int32_t number = 1;
    for (std::size_t begin = 0; begin <= text.size(); ++number) {
      std::size_t end = std::min(text.find('\n', begin), text.size());
      std::string_view line = std::string_view(text).substr(begin, end - begin);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (SearchRegex::Matcher(*pattern.Expression()).Find(line, 0)) expected.push_back(number);
      begin = end + 1;
    }
    std::vector<int32_t> found;
    for (const LineMatch& match : Matches(pattern, text)) {
      if (found.empty() || found.back() != match.Line) found.push_back(match.Line);
    }
    EXPECT_FALSE(expected.empty()) << c.Pattern;
    EXPECT_EQ(found, expected) << c.Pattern;
  }
}

TEST(SearchPattern, StopsAtTheMaximum) {
  for (bool fixed : {true, false}) {
    auto a = SearchPattern::Create("a", fixed, CaseMode::Sensitive, false);
    EXPECT_EQ(Places(a, "aaaaa\na", 3), (std::vector<At>{{1, 0, 1}, {1, 1, 2}, {1, 2, 3}}));
    // Occurrences never overlap.
    auto aa = SearchPattern::Create("aa", fixed, CaseMode::Sensitive, false);
    EXPECT_EQ(Places(aa, "aaaa"), (std::vector<At>{{1, 0, 2}, {1, 2, 4}}));
  }
  EXPECT_EQ(Places(Regex("^"), "a\nb\nc", 2).size(), 2u);
}

// A line's first match settles it for a count of lines; the count is the
// one Match gives when it looks at every match, and stays Match's under a
// maximum, which counts matches.
TEST(SearchPattern, CountsMatchingLinesByTheirFirstMatch) {
  struct Case {
    std::string Pattern;
    bool Fixed, WholeWord;
    std::string Text;
    int32_t Lines;
  };
  const std::vector<Case> cases = {
      {"a", true, false, "a a a\nb\nxa\n", 2},
      {"ab", true, false, "abab\r\nab\rab\nba", 2},
      {"a+", false, false, "aa a\nb\nxaay", 2},
      {"\\w", false, false, "ab cd\n\n  \nx", 2},
      {"\\s", false, false, "a b\nab\n\tx\r\ny", 2},
      {"[a-z]+\\d", false, false, "a1 b2\n12\nc3", 2},
      // Lines with empty matches alone count too.
      {"x*", false, false, "axxb\n\nb\n", 3},
      {"^", false, false, "a\n\nb", 3},
      {"$", false, false, "a\r\nb\r\n", 2},
      {"a$", false, false, "a\r\nba \r\nba", 2},
      {"", false, false, "a\n\nb", 3},
      // A match of the whole text that runs past a line proves nothing.
      {"a\\s*b", false, false, "a\nb\nab", 1},
      {"[^x]+", false, false, "ab\ncd\nx", 2},
      // Beyond ASCII, whole words, and both engines.
      {"\\w+", false, false, "naïve\n😀 !\nžluť", 2},
      {"é", false, false, "É\né\ne", 2},
      {"foo", false, true, "foobar foo\nfoobar\nfoo_x\nx foo", 2},
      {"\\bfoo|bar", false, false, "éfoo\nxbar\nzfoo\n foo", 2},
      {"needle\\d", false, false, "needle1 needle2\nneedle\nxneedle3", 2},
      {"a(?=b)", false, false, "ab ab\nac\nab", 2},
      {"(?<=\\s)x", false, false, "a x\r\nx\n x x", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Pattern + " in " + c.Text);
    auto pattern = SearchPattern::Create(c.Pattern, c.Fixed, CaseMode::Smart, c.WholeWord);
    EXPECT_EQ(pattern.CountMatchingLines(c.Text), c.Lines);
    int32_t lines = 0;
    pattern.Match(c.Text, std::numeric_limits<int32_t>::max(), nullptr, &lines);
    EXPECT_EQ(lines, c.Lines);
  }
  EXPECT_EQ(Regex("").CountMatchingLines(""), 0);

  // A maximum counts matches: the lines are those of the first max matches.
  struct Capped {
    std::string Pattern;
    std::string Text;
    int32_t Max, Count, Lines;
  };
  const std::vector<Capped> capped = {
      {"a", "aaa\na\na", 2, 2, 1},  {"a", "aaa\na\na", 4, 4, 2}, {"\\w", "ab\ncd", 3, 3, 2},
      {"x*", "axxb\n\nb", 2, 2, 2}, {"x", "x\r\nyx\n", 1, 1, 1}, {"é+", "éé é\né", 2, 2, 1},
  };
  for (const Capped& c : capped) {
    SCOPED_TRACE(c.Pattern + " in " + c.Text);
    int32_t lines = 0;
    EXPECT_EQ(Regex(c.Pattern).Match(c.Text, c.Max, nullptr, &lines), c.Count);
    EXPECT_EQ(lines, c.Lines);
  }
}

// Matches that follow one another without a gap are found where the last
// one ended; the matches are those found one search at a time.
TEST(SearchPattern, FindsAbuttingMatchesInOrder) {
  EXPECT_EQ(Places(Regex("\\w"), "ab c\nde"),
            (std::vector<At>{{1, 0, 1}, {1, 1, 2}, {1, 3, 4}, {2, 0, 1}, {2, 1, 2}}));
  // The first alternative that matches where the last match ended wins.
  EXPECT_EQ(Places(Regex("ab|a"), "aab"), (std::vector<At>{{1, 0, 1}, {1, 1, 3}}));
  EXPECT_EQ(Places(Regex("a|ab"), "aaab"), (std::vector<At>{{1, 0, 1}, {1, 1, 2}, {1, 2, 3}}));
  EXPECT_EQ(Places(Regex("a*"), "aab aa"), (std::vector<At>{{1, 0, 2}, {1, 4, 6}}));
  // ^ and \b see the character before where the next attempt begins.
  EXPECT_EQ(Places(Regex("^a|b"), "bba\na"), (std::vector<At>{{1, 0, 1}, {1, 1, 2}, {2, 0, 1}}));
  EXPECT_EQ(Places(Regex("\\ba|b"), "bba"), (std::vector<At>{{1, 0, 1}, {1, 1, 2}}));
  EXPECT_EQ(Places(Regex("\\b\\w|c"), "ab ccc d"),
            (std::vector<At>{{1, 0, 1}, {1, 3, 4}, {1, 4, 5}, {1, 5, 6}, {1, 7, 8}}));
  EXPECT_EQ(Places(Regex("\\w$|b"), "abb\r\nb"),
            (std::vector<At>{{1, 1, 2}, {1, 2, 3}, {2, 0, 1}}));
  EXPECT_EQ(Places(Regex("é|😀"), "éé😀x😀"),
            (std::vector<At>{{1, 0, 1}, {1, 1, 2}, {1, 2, 4}, {1, 5, 7}}));
  auto word = SearchPattern::Create("a", false, CaseMode::Sensitive, true);
  EXPECT_EQ(Places(word, "aa a a"), (std::vector<At>{{1, 3, 4}, {1, 5, 6}}));
}

TEST(SearchPattern, ReportsUtf16Offsets) {
  const std::string text = "x\n😀é-foo 😀foo";
  for (bool fixed : {true, false}) {
    auto foo = SearchPattern::Create("foo", fixed, CaseMode::Smart, false);
    EXPECT_EQ(Matches(foo, text),
              (std::vector<LineMatch>{{2, "😀é-foo 😀foo", 4, 7}, {2, "😀é-foo 😀foo", 10, 13}}));
    EXPECT_EQ(foo.FirstMatch("😀é-foo"), (SearchPattern::Hit{true, 4, 3}));
  }
  EXPECT_EQ(Places(Regex("😀+"), "a😀😀b"), (std::vector<At>{{1, 1, 5}}));
  EXPECT_EQ(Regex("é😀").FirstMatch("aé😀"), (SearchPattern::Hit{true, 1, 3}));
}

TEST(SearchPattern, FirstMatchFindsTheFirstHitInAName) {
  auto read = SearchPattern::Create("read", false, CaseMode::Smart, false);
  EXPECT_EQ(read.FirstMatch("C:\\src\\Readme.md"), (SearchPattern::Hit{true, 7, 4}));
  EXPECT_EQ(read.FirstMatch("notes.txt"), SearchPattern::Hit{});
  EXPECT_EQ(Regex("^").FirstMatch("abc"), (SearchPattern::Hit{true, 0, 0}));
  EXPECT_EQ(Regex("x*").FirstMatch("abx"), (SearchPattern::Hit{true, 0, 0}));
  auto test = SearchPattern::Create("test", true, CaseMode::Smart, false);
  EXPECT_EQ(test.FirstMatch("a.txt"), SearchPattern::Hit{});
}

TEST(SearchPattern, QueryComesFromThePatternAsGiven) {
  EXPECT_EQ(SearchPattern::Create("hello", true, CaseMode::Smart, true).Query(),
            LiteralQuery::Text("hello"));
  EXPECT_EQ(SearchPattern::Create("a.b", true, CaseMode::Smart, false).Query(),
            LiteralQuery::Text("a.b"));
  EXPECT_EQ(SearchPattern::Create("ab", true, CaseMode::Smart, false).Query(), LiteralQuery::All);
  EXPECT_EQ(Regex("hello\\d+").Query(), LiteralQuery::Text("hello"));
}

TEST(SearchPattern, OnePatternServesManyThreads) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "ab cb éb\n";
  for (std::string expression : {"(?<=a)b", "\\wb", "c.", "cb"}) {
    auto pattern = Regex(expression);
    const int32_t expected = pattern.Match(text, 100000, nullptr);
    std::vector<std::jthread> threads;
    std::vector<int32_t> counts(4);
    for (auto& count : counts) {
      threads.emplace_back([&] { count = pattern.Match(text, 100000, nullptr); });
    }
    threads.clear();
    EXPECT_EQ(counts, std::vector<int32_t>(4, expected)) << expression;
  }
}

TEST(SearchPattern, WildcardTextDropsStarsAndQuestionMarks) {
  EXPECT_EQ(SearchPattern::WildcardText("*.txt"), ".txt");
  EXPECT_EQ(SearchPattern::WildcardText("**"), "");
  EXPECT_EQ(SearchPattern::WildcardText("a?b*"), "ab");
  EXPECT_EQ(SearchPattern::WildcardText("abc"), std::nullopt);
}

TEST(FileResult, CountsMatchingLinesAndPrintsItsFields) {
  // The literal path and the expression path, with and without the list:
  // the matches of a line share one copy of its text.
  for (bool fixed : {true, false}) {
    auto foo = SearchPattern::Create(fixed ? "foo" : "f.o", fixed, CaseMode::Smart, false);
    for (bool keep : {true, false}) {
      SCOPED_TRACE(testing::Message() << "fixed " << fixed << " keep " << keep);
      FileResult result{"a.txt", 0, {}};
      std::string text = "foo foo\nbar\nfoo";
      result.Count = foo.Match(text, 10, keep ? &result.Matches : nullptr, &result.MatchingLines);
      EXPECT_EQ(result.Count, 3);
      EXPECT_EQ(result.MatchingLines, 2);
      ASSERT_EQ(result.Matches.size(), keep ? 3u : 0u);
      if (!keep) continue;
      EXPECT_EQ(std::string_view(result.Matches[0].Text).data(),
                std::string_view(result.Matches[1].Text).data());
      EXPECT_EQ(result.Matches[1].ToString(),
                "LineMatch { Line = 1, Text = foo foo, Start = 4, End = 7, Column = 5 }");
    }
  }
  EXPECT_EQ((FileResult{"b", 1, {{2, "x", 0, 1}}, 1}).ToString(),
            "FileResult { Path = b, Count = 1, Matches = [LineMatch { Line = "
            "2, Text = x, Start = 0, "
            "End = 1, Column = 1 }], MatchingLines = 1 }");
}

}  // namespace
}  // namespace Kest::Core::Query
