/*
 * Tests IgnoreRule, which parses one ignore-file line into a rule and matches it against a
 * relative path, the path's last name and whether that path is a folder. Parse sorts each line
 * into one of three kinds: Exact patterns compare whole text, Suffix patterns compare an ending,
 * and Glob patterns are turned by GlobToRegex into a compiled expression. Matching ignores case
 * unless Parse is told to keep it. A negated rule still reports a match, so deciding what a
 * negation means is left to the caller. Bad ranges in a character class surface as the regex
 * engine's own exception.
 */
#include "core/ignore/ignore_rule.h"

#include <gtest/gtest.h>

#include <string>

namespace Kest::Core::Ignore {
namespace {

using Kind = IgnoreRule::RuleKind;

// The text after the last "/": for "a/b/build" that is "build"; with no "/", rfind gives npos,
// npos + 1 wraps to 0, and the whole path is kept.
std::string NameOf(std::string_view path) { return std::string(path.substr(path.rfind('/') + 1)); }

// Whether the rule of line matches the path (relative, "/" separators).
bool Ignores(std::string_view line, std::string_view path, bool is_directory = false) {
  // A line that parses to nothing is recorded as a test failure, and the function then reports no
  // match, so a table case cannot pass by accident.
  auto rule = IgnoreRule::Parse(line);
  EXPECT_TRUE(rule) << line;
  return rule && rule->Matches(path, NameOf(path), is_directory);
}

TEST(IgnoreRuleTest, LinesWithoutAPatternGiveNone) {
  // Blank lines, comments, a bare "!" or "/", and lines made only of carriage returns and spaces
  // all leave no pattern, so Parse gives nothing.
  for (const char* line : {"", "   ", "# comment", "!", "/", "!/", "//", "!//", "\r\r", "  \r"}) {
    EXPECT_FALSE(IgnoreRule::Parse(line)) << testing::PrintToString(line);
  }
}

TEST(IgnoreRuleTest, ParseSetsKindFlagsAndSource) {
  struct Case {
    const char* line;
    Kind kind;
    const char* pattern;
    bool negated, directory_only, anchored;
  };
  // A trailing "/" sets DirectoryOnly and is dropped, as is a leading "/", which anchors the rule.
  // An inner "/" also anchors it. Unescaped trailing spaces are trimmed, but a tab is kept. An
  // anchored wildcard, an escaped character, or a "*" that is not a lone leading one makes the
  // rule a Glob with an empty Pattern.
  const Case cases[] = {
      {"build/", Kind::Exact, "build", false, true, false},
      {"/build", Kind::Exact, "build", false, false, true},
      {"doc/x", Kind::Exact, "doc/x", false, false, true},
      {"!keep.log", Kind::Exact, "keep.log", true, false, false},
      {"*", Kind::Suffix, "", false, false, false},
      {"*.log", Kind::Suffix, ".log", false, false, false},
      {"/*.log", Kind::Glob, "", false, false, true},
      {"*.log*", Kind::Glob, "", false, false, false},
      {"*a*", Kind::Glob, "", false, false, false},
      {"\\#x", Kind::Glob, "", false, false, false},
      {"foo\\ ", Kind::Glob, "", false, false, false},
      {"foo   ", Kind::Exact, "foo", false, false, false},
      {"foo\t", Kind::Exact, "foo\t", false, false, false},
  };
  for (const auto& c : cases) {
    auto rule = IgnoreRule::Parse(c.line);
    ASSERT_TRUE(rule) << c.line;
    EXPECT_EQ(rule->Kind(), c.kind) << c.line;
    EXPECT_EQ(rule->Pattern(), c.pattern) << c.line;
    EXPECT_EQ(rule->Negated(), c.negated) << c.line;
    EXPECT_EQ(rule->DirectoryOnly(), c.directory_only) << c.line;
    EXPECT_EQ(rule->Anchored(), c.anchored) << c.line;
    // Only Glob rules carry a compiled expression; Exact and Suffix rules compare text directly.
    EXPECT_EQ(rule->Expression() != nullptr, c.kind == Kind::Glob) << c.line;
  }
  // Source drops the trailing carriage returns but keeps the space before them, even though
  // trailing spaces are trimmed from Pattern.
  EXPECT_EQ(IgnoreRule::Parse("*.tmp \r\r")->Source(), "*.tmp ");
}

TEST(IgnoreRuleTest, Matches) {
  struct Case {
    const char* line;
    const char* path;
    bool is_directory;
    bool expected;
  };
  // These cases use Parse's default case handling, which ignores case, as "BUILD" against
  // "src/build" shows. "*", "?" and classes never cross a "/", while "**" spans any number of
  // folders. "?" takes one character, so the two-byte "é" counts as one. Regex metacharacters in a
  // line are matched literally. The last case shows that a negated rule still matches.
  const Case cases[] = {
      // Folders only, at any depth; anchoring by a leading or inner "/".
      {"build/", "a/b/build", true, true},
      {"build/", "build", false, false},
      {"/build", "build", false, true},
      {"/build", "build", true, true},
      {"/build", "a/build", true, false},
      {"doc/x", "doc/x", false, true},
      {"doc/x", "a/doc/x", false, false},
      {"BUILD", "src/build", false, true},
      // "*" and suffixes.
      {"*", "anything", false, true},
      {"*.log", "app.LOG", false, true},
      {"*.log", "y.log", true, true},
      {"*.log", "x/log", false, false},
      {"*.log*", "a.log.1", false, true},
      {"a*b", "a/b", false, false},
      {"a*b", "axxb", false, true},
      {"/*.c", "x.c", false, true},
      {"/*.c", "d/x.c", false, false},
      // "**".
      {"**/temp", "temp", false, true},
      {"**/temp", "a/temp", false, true},
      {"**/temp", "a/b/temp", false, true},
      {"a/**/b", "a/b", false, true},
      {"a/**/b", "a/x/b", false, true},
      {"a/**/b", "a/x/y/b", false, true},
      {"a/**/b", "ab", false, false},
      {"a/**", "a/x", false, true},
      {"a/**", "a/x/y", true, true},
      {"a/**", "a", true, false},
      {"x**y", "xaby", false, true},
      {"x**y", "xa/by", false, false},
      // "?".
      {"a?c", "abc", false, true},
      {"a?c", "ac", false, false},
      {"a?c", "abbc", false, false},
      {"a?c", "a/c", false, false},
      {"a?c", "aéc", false, true},
      // Classes.
      {"[abc]x", "bx", false, true},
      {"[abc]x", "BX", false, true},
      {"[abc]x", "dx", false, false},
      {"[!a]x", "bx", false, true},
      {"[!a]x", "ax", false, false},
      {"[^a]x", "ax", false, false},
      {"[]a]", "]", false, true},
      {"[]a]", "a", false, true},
      {"[]a]", "b", false, false},
      {"[a", "[a", false, true},
      {"x[a-c]", "xB", false, true},
      {"x[a-c]", "xd", false, false},
      {"d[!x]/y", "d//y", false, false},
      {"d[x-z]", "d/", false, false},
      // Escapes and literals that mean something to the engine.
      {"\\#x", "#x", false, true},
      {"\\!x", "!x", false, true},
      {"foo\\ ", "foo ", false, true},
      {"foo\\ ", "foo", false, false},
      {"foo   ", "foo", false, true},
      {"a.b*", "a.bc", false, true},
      {"a.b*", "axbc", false, false},
      {"(x)+*", "(x)+y", false, true},
      {"$x?", "$xy", false, true},
      {"*{1}", "a{1}", false, true},
      {"\\é*", "él", false, true},
      {"x\\", "x\\", false, true},
      {"!*.keep", "a.keep", false, true},
  };
  // The path's last name, taken by NameOf, is passed with the path, as IgnoreStack would pass it.
  for (const auto& c : cases) {
    EXPECT_EQ(Ignores(c.line, c.path, c.is_directory), c.expected) << c.line << " vs " << c.path;
  }
}

// Each line matches a lower-case name in the first or second argument, so the upper-case probe
// fails only because case is kept. With the default Parse, the same probe matches.
TEST(IgnoreRuleTest, RulesToldToKeepCaseCompareWithIt) {
  for (const char* line : {"*.s", "Makefile", "*.[sc]", "a/*.s"}) {
    auto rule = IgnoreRule::Parse(line, /*ignore_case=*/false);
    ASSERT_TRUE(rule) << line;
    EXPECT_FALSE(rule->Matches("a/x.S", "x.S", false) || rule->Matches("a/x.S", "MAKEFILE", false))
        << line;
    EXPECT_TRUE(rule->Matches("a/x.s", "x.s", false) || rule->Matches("a/x.s", "Makefile", false))
        << line;
    EXPECT_TRUE(IgnoreRule::Parse(line)->Matches("a/x.S", "x.S", false) ||
                IgnoreRule::Parse(line)->Matches("a/x.S", "MAKEFILE", false))
        << line;
  }
}

// A "-" that ends or starts a class, or that is escaped, is a member and not a range mark, so
// "[!+-]" refuses exactly "+" and "-" and accepts "," and ".". "/" fails as well, because a class
// never matches a separator.
TEST(IgnoreRuleTest, NegatedClassEndingInDashExcludesOnlyItsMembers) {
  // "[!+-]" once became "[^+-/]", the range "+" to "/", which also refused
  // "," and ".".
  for (const char* name : {"x,", "x.", "xa"}) EXPECT_TRUE(Ignores("x[!+-]", name)) << name;
  for (const char* name : {"x+", "x-", "x/"}) EXPECT_FALSE(Ignores("x[!+-]", name)) << name;
  // A leading "-" and an escaped "-" are members too, never range marks.
  EXPECT_FALSE(Ignores("x[!-+]", "x-"));
  EXPECT_TRUE(Ignores("x[!-+]", "x,"));
  EXPECT_TRUE(Ignores("x[!-+]", "x0"));
  EXPECT_TRUE(Ignores("x[a\\-z]", "x-"));
  EXPECT_FALSE(Ignores("x[a\\-z]", "xm"));
  // "+" to "-" is a real range, so "," falls inside it.
  EXPECT_TRUE(Ignores("x[+--]", "x,"));  // a real range still works
}

// Named classes work alone, negated, or mixed with other members. An unknown name makes the whole
// line match nothing. Sequences that the regex engine would read as its own syntax are escaped so
// that they stay plain members.
TEST(IgnoreRuleTest, NamedClassesMatchAsGitReadsThem) {
  struct Case {
    const char* line;
    const char* name;
    bool expected;
  };
  const Case cases[] = {
      // Alone, negated, and several in one bracket expression with other members.
      {"[[:digit:]]x", "7x", true},
      {"[[:digit:]]x", "ax", false},
      {"[[:digit:]]x", "[x", false},
      {"[![:digit:]]x", "ax", true},
      {"[![:digit:]]x", "7x", false},
      {"[[:digit:][:upper:]]x", "7x", true},
      {"[[:digit:][:upper:]]x", "Qx", true},
      {"[[:digit:][:upper:]]x", "-x", false},
      {"[[:space:]_[:punct:]]", " ", true},
      {"[[:space:]_[:punct:]]", "_", true},
      {"[[:space:]_[:punct:]]", ";", true},
      {"[[:space:]_[:punct:]]", "a", false},
      {"[[:alpha:]-]", "-", true},  // a "-" after a class is a member
      {"[[:xdigit:]][[:alnum:]]", "f0", true},
      {"[[:xdigit:]][[:alnum:]]", "g0", false},
      {"[[:punct:]]", "/", false},  // never a separator
      // A name git does not know makes the line match nothing; "[:" without
      // ":]" before the first "]" is an ordinary "[" member.
      {"[[:nosuch:]]", "n", false},
      {"[[:nosuch:]a]*", "abc", false},
      {"[[:]x", ":x", true},
      {"[[:]x", "[x", true},
      {"[[:a]", "a", true},
      // Members the engine would read as syntax of its own: git reads "[:",
      // "[=", "[." at a class's start, and a "-" after a range or a named
      // class, as plain members.
      {"Q[:alpha:].txt", "Qa.txt", true},
      {"Q[:alpha:].txt", "Q:.txt", true},
      {"Q[:alpha:].txt", "Qb.txt", false},
      {"x[=a=]y", "x=y", true},
      {"x[=a=]y", "xay", true},
      {"x[=a=]y", "xby", false},
      {"v[.a.]w", "v.w", true},
      {"u[[.a.]].txt", "u.].txt", true},
      {"u[[.a.]].txt", "ua.txt", false},
      {"r[a-c-e]", "r-", true},
      {"r[a-c-e]", "re", true},
      {"r[a-c-e]", "rd", false},
      {"s[[:digit:]-z]", "s-", true},
      {"s[[:digit:]-z]", "sa", false},
      {"t[\\]-a]", "t^", true},  // an escaped range start
      {"t[\\]-a]", "tb", false},
      // The outer "[" is never closed: a literal, then a class.
      {"o[[:digit:].txt", "o[d.txt", true},
      {"o[[:digit:].txt", "o1.txt", false},
  };
  // These are single names with no "/", so the path and the name are the same text.
  for (const auto& c : cases) {
    EXPECT_EQ(Ignores(c.line, c.name), c.expected) << c.line << " vs " << c.name;
  }
}

TEST(IgnoreRuleTest, GlobToRegexTranslation) {
  EXPECT_EQ(IgnoreRule::GlobToRegex("**/a/**/b/**"), "^(?:.*/)?a/(?:.*/)?b/.*$");
  EXPECT_EQ(IgnoreRule::GlobToRegex("*.c?"), "^[^/]*\\.c[^/]$");
  EXPECT_EQ(IgnoreRule::GlobToRegex("[!a-]"), "^(?!/)[^a\\-]$");
  EXPECT_EQ(IgnoreRule::GlobToRegex("Q[:a:]"), "^Q(?!/)[\\:a\\:]$");
  EXPECT_EQ(IgnoreRule::GlobToRegex("[]^\\[]"), "^(?!/)[\\]\\^\\[]$");
}

// Parse does not return nothing for a reversed range; the engine's parse error reaches the caller.
TEST(IgnoreRuleTest, AReversedRangeRaisesTheEngineError) {
  EXPECT_THROW(IgnoreRule::Parse("[z-a]"), Text::RegexParseError);
  EXPECT_THROW(IgnoreRule::Parse("x[!9-0]"), Text::RegexParseError);
}

TEST(IgnoreRuleTest, GlobsRunThroughTheJit) {
  auto rule = IgnoreRule::Parse("*.c[ch]");
  ASSERT_TRUE(rule && rule->Expression());
  EXPECT_TRUE(rule->Expression()->IsJitCompiled());
  // The name is the last argument, so an unanchored glob matches even with an empty path.
  EXPECT_TRUE(rule->Matches("", "x.cc", false));
  // The extra byte does not satisfy the "[ch]" class, so the "$" anchor fails.
  EXPECT_FALSE(rule->Matches("", "x.c\xFF", false));
}

TEST(IgnoreRuleTest, AByteThatIsNotUtf8IsOneCharacterToTheWildcards) {
  struct Case {
    const char* line;
    const char* name;
    bool expected;
  };
  const Case cases[] = {
      {"bad*name.txt", "bad\xFFname.txt", true},
      {"bad?name.txt", "bad\xFFname.txt", true},
      {"bad?name.txt", "bad\xFF\xFEname.txt", false},
      {"bad??name.txt", "bad\xFF\xFEname.txt", true},
      {"*.c[ch]", "x.c\xFF", false},
      {"[!a]x*", "\xC3x\xE9", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Ignores(c.line, c.name), c.expected) << c.line << " vs " << c.name;
  }
}

}  // namespace
}  // namespace Kest::Core::Ignore
