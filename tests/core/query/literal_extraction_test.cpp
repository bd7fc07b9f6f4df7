#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "core/query/literal_query.h"
#include "core/query/regex_literal_extractor.h"

namespace Kest::Core::Query {
namespace {

struct Case {
  std::string Pattern;
  std::string Expected;  // the query's text form: "(all)" or the MATCH text
};

std::string Alternatives(int count) {
  std::string pattern;
  for (int i = 0; i < count; ++i) {
    if (i > 0) pattern += '|';
    // Branch order reversed against ordinal order: zzz, zzy, ... .
    pattern += std::string{'z', static_cast<char>('z' - i / 26), static_cast<char>('z' - i % 26)};
  }
  return pattern;
}

std::string Phrases(int count, bool ordinal) {
  std::string text;
  for (int n = 0; n < count; ++n) {
    int i = ordinal ? count - 1 - n : n;
    if (n > 0) text += " OR ";
    text += std::string{'"', 'z', static_cast<char>('z' - i / 26), static_cast<char>('z' - i % 26),
                        '"'};
  }
  return text;
}

TEST(RegexLiteralExtractor, DerivesTheQueryOfEachPattern) {
  const std::vector<Case> cases = {
      {"foo", R"("foo")"},
      {"foo.*bar", R"("foo" AND "bar")"},
      {"foo.+bar", R"("foo" AND "bar")"},
      {R"(foo\s+bar)", R"("foo" AND "bar")"},
      {"(foo|bar)baz", R"("barbaz" OR "foobaz")"},
      {"(foo|ba)x.*qux", R"(("bax" OR "foox") AND "qux")"},
      {"foo(bar)?", R"("foo" OR "foobar")"},
      {"[cb]at", R"("bat" OR "cat")"},
      {"abc|de", "(all)"},
      {R"(\d+px)", "(all)"},
      {"x*", "(all)"},
      {"", "(all)"},
      {"(ab|cd)(ef|gh)", R"("abef" OR "abgh" OR "cdef" OR "cdgh")"},
      {"colou?r", R"("color" OR "colour")"},
      {"Foobar|foobar", R"("Foobar")"},
      {"a{3}", "(all)"},
      {"abc{0,1}d", "(all)"},
      {"foo{2}bar", R"("bar")"},
      {"foo{2,}bar", R"("bar")"},
      {"fooo{0}bar", R"("foo" AND "bar")"},
      // Leading zeros: still a count, as the engines read it.
      {"foo{02}bar", R"("bar")"},
      {"fooo{00,01}bar", R"("foo" AND "bar")"},
      {"x{,5}yz", R"("x{,5}yz")"},
      {"x{}yz", R"("x{}yz")"},
      {"ab{x}c", R"("ab{x}c")"},
      {"ab{99999999999}c", R"("ab{99999999999}c")"},
      {"foo+?bar", R"("bar")"},
      {"foo[ab", "(all)"},
      {"(foo", "(all)"},
      {"(?", "(all)"},
      {"foo\\", "(all)"},
      {"ab)cde", "(all)"},
      {"(?'w'abc)d", R"("abcd")"},
      {"(?<w>abc)d", R"("abcd")"},
      {R"((?<w>abc)\k'w'xyz)", R"("abc" AND "xyz")"},
      {R"(\x41BC)", R"("ABC")"},
      {R"(\x4)", "(all)"},
      // The engines end a hex number at a blank: not the character 0x04.
      {R"(\x 4BC)", "(all)"},
      {R"(\u0041BC)", R"("ABC")"},
      {R"(\ud83dxyz)", R"("xyz")"},
      {"a\"bc", R"("a""bc")"},
      {"*abc", "(all)"},
      {"abc**", "(all)"},
      {"(?:abc)(?#note)def", R"("abcdef")"},
      {"(?=xyz)abc", R"("abc")"},
      {"(?<!x)abc(?!y)", R"("abc")"},
      {"(?i)abc", R"("abc")"},
      {"(?i:abc)d", R"("abcd")"},
      {"(?>abc)", R"("abc")"},
      {R"(^abc$\b)", R"("abc")"},
      {R"(a\.c)", R"("a.c")"},
      {R"(ab\tc)", "\"ab\tc\""},
      {R"(abc\p{L}def)", R"("abc" AND "def")"},
      {R"(abc\12def)", R"("abc" AND "def")"},
      {"[]]ab", R"("]ab")"},
      // What the regex engines read otherwise than a plain reading would.
      {"[[:upper:]]abc", R"("abc")"},
      {"[[:digit:]x]abc", R"("abc")"},
      {"[[:x]abc", R"("abc")"},
      {R"(\pLabc)", R"("abc")"},
      {R"(\cXabc)", R"("abc")"},
      {R"(abcd\Qa\tb\E)", "(all)"},
      {"(?x)a b c d", "(all)"},
      {"(?x: abc )", "(all)"},
      {"xx(?P<n>ab)yy", R"("xxabyy")"},
      {"(?P<n>zz|yy:qq)", "(all)"},
      {"(?|zz|yy:qq)", "(all)"},
      {"(a)bcd(?1)efg", "(all)"},
      {"(?<n>ab)x(?&n)y", "(all)"},
      {R"((ab)\g{-1}cde)", "(all)"},
      {R"((?<n>abc)\k{n})", R"("abc")"},
      {R"([\Q]xyz\E])", "(all)"},
      {R"(x\N{U+41}yzw)", R"("yzw")"},
      {R"(a\x4 bcd)", "(all)"},
      {"[a-z]bc", "(all)"},
      {"[^x]bc", "(all)"},
      {R"([\d]bc)", "(all)"},
      {"[abcde]fg", "(all)"},
      {"[abcd]fg", R"("afg" OR "bfg" OR "cfg" OR "dfg")"},
      {"[a-]bc", R"("-bc" OR "abc")"},
      {"ab(c|d)e|fgh", R"("abce" OR "abde" OR "fgh")"},
      {"(abc|d.*)xyz", R"("xyz")"},
      {"(abc|ABC)", R"("ABC")"},
      {"\u00E9t\u00E9", "\"\u00E9t\u00E9\""},
      {"[\u00E9\u00E8]t\u00E9", "\"\u00E8t\u00E9\" OR \"\u00E9t\u00E9\""},
      // Three UTF-16 units but two characters: too short for the trigram index.
      {"\U0001F600a", "(all)"},
      {"\U0001F600ab", "\"\U0001F600ab\""},
      {"\U0001F600", "(all)"},
      // Ordinal order is UTF-16 order: U+1F600 sorts before U+FF21.
      {"\uFF21\uFF21\uFF21|\U0001F600ab", "\"\U0001F600ab\" OR \"\uFF21\uFF21\uFF21\""},
      {std::string(300, '(') + "abc" + std::string(300, ')'), "(all)"},
      {std::string(150, '(') + "abc" + std::string(150, ')'), R"("abc")"},
      {Alternatives(16), Phrases(16, true)},
      {Alternatives(17), Phrases(17, false)},
      {"(" + Alternatives(17) + ")abc", "(" + Phrases(17, false) + ") AND \"abc\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RegexLiteralExtractor::Extract(c.Pattern).ToString(), c.Expected)
        << "pattern: " << c.Pattern;
  }
}

TEST(LiteralQuery, TextNeedsThreeUnitsAndThreeCharacters) {
  EXPECT_EQ(LiteralQuery::Text("ab"), LiteralQuery::All);
  EXPECT_EQ(LiteralQuery::Text("abc").Render(), R"("abc")");
  // Two accented letters take two units, though four bytes.
  EXPECT_EQ(LiteralQuery::Text("\u00E9\u00E9"), LiteralQuery::All);
  // Characters outside the Basic Multilingual Plane take two units each, but
  // the trigram index counts characters: fewer than three find no file.
  EXPECT_EQ(LiteralQuery::Text("\U0001F600\U0001F600"), LiteralQuery::All);
  EXPECT_EQ(LiteralQuery::Text("a\U0001F600"), LiteralQuery::All);
  EXPECT_NE(LiteralQuery::Text("a\U0001F600y"), LiteralQuery::All);
}

TEST(LiteralQuery, BuildingKeepsTheInvariants) {
  LiteralQuery abc = LiteralQuery::Text("abc");
  LiteralQuery def = LiteralQuery::Text("def");
  LiteralQuery ghi = LiteralQuery::Text("ghi");
  std::vector<LiteralQuery> nothing;
  EXPECT_EQ(LiteralQuery::AndOf(nothing), LiteralQuery::All);
  EXPECT_EQ(LiteralQuery::OrOf(nothing), LiteralQuery::All);

  std::vector<LiteralQuery> one_and_all = {LiteralQuery::All, abc, LiteralQuery::All};
  EXPECT_EQ(LiteralQuery::AndOf(one_and_all), abc);
  EXPECT_EQ(LiteralQuery::OrOf(one_and_all), LiteralQuery::All);

  std::vector<LiteralQuery> pair = {abc, def};
  LiteralQuery both = LiteralQuery::AndOf(pair);
  LiteralQuery either = LiteralQuery::OrOf(pair);
  std::vector<LiteralQuery> nested_and = {both, ghi, LiteralQuery::Text("ABC")};
  LiteralQuery flat_and = LiteralQuery::AndOf(nested_and);
  ASSERT_NE(flat_and.As<LiteralQuery::And>(), nullptr);
  EXPECT_EQ(flat_and.As<LiteralQuery::And>()->Parts, (std::vector{abc, def, ghi}));

  std::vector<LiteralQuery> nested_or = {ghi, either, LiteralQuery::Text("DeF")};
  LiteralQuery flat_or = LiteralQuery::OrOf(nested_or);
  ASSERT_NE(flat_or.As<LiteralQuery::Or>(), nullptr);
  EXPECT_EQ(flat_or.As<LiteralQuery::Or>()->Parts, (std::vector{ghi, abc, def}));

  // An And of Ors and an Or of Ands render with only the parentheses FTS5 needs.
  std::vector<LiteralQuery> mixed = {either, ghi};
  EXPECT_EQ(LiteralQuery::AndOf(mixed).Render(), R"(("abc" OR "def") AND "ghi")");
  std::vector<LiteralQuery> ands = {both, ghi};
  EXPECT_EQ(LiteralQuery::OrOf(ands).Render(), R"("abc" AND "def" OR "ghi")");
  // Parts that are the same question ignoring case collapse, even when nested.
  std::vector<LiteralQuery> same = {
      either,
      LiteralQuery::OrOf(std::vector{LiteralQuery::Text("ABC"), LiteralQuery::Text("DEF")})};
  EXPECT_EQ(LiteralQuery::AndOf(same).Render(), R"("abc" OR "def")");
  // Case is the invariant simple mapping beyond ASCII too.
  std::vector<LiteralQuery> accented = {LiteralQuery::Text("\u00E9t\u00E9"),
                                        LiteralQuery::Text("\u00C9T\u00C9")};
  EXPECT_EQ(LiteralQuery::OrOf(accented).Render(), "\"\u00E9t\u00E9\"");
}

TEST(LiteralQuery, ALongLiteralAsksForItsHeadAndTailOnly) {
  std::string head = "0123456789abcdefghijklmnopqrstuv";  // 32 characters
  EXPECT_EQ(LiteralQuery::Text(head).Render(), "\"" + head + "\"");
  EXPECT_EQ(LiteralQuery::Text(head + "w").Render(),
            "\"" + head + "\" AND \"123456789abcdefghijklmnopqrstuvw\"");
  // Characters, not bytes: the tail of 40 accented letters is 32 letters.
  std::string accented;
  for (int i = 0; i < 40; ++i) accented += "\u00E9";
  EXPECT_EQ(LiteralQuery::Text("x" + accented).Render(),
            "\"x" + accented.substr(0, 62) + "\" AND \"" + accented.substr(16) + "\"");
  // 128 KiB of one letter: one phrase of 32, since head and tail are the same.
  EXPECT_EQ(LiteralQuery::Text(std::string(128 * 1024, 'a')).Render(),
            "\"" + std::string(32, 'a') + "\"");
  // Inside an Or the pair needs no parentheses: AND binds more tightly.
  std::vector<LiteralQuery> either = {LiteralQuery::Text(head + "w"), LiteralQuery::Text("xyz")};
  EXPECT_EQ(LiteralQuery::OrOf(either).Render(),
            "\"" + head + "\" AND \"123456789abcdefghijklmnopqrstuvw\" OR \"xyz\"");
}

TEST(LiteralQuery, AllHasNoFtsForm) {
  EXPECT_EQ(LiteralQuery::All.ToString(), "(all)");
  EXPECT_THROW(static_cast<void>(LiteralQuery::All.Render()), InvalidOperationError);
  EXPECT_EQ(RegexLiteralExtractor::Extract("abc|de"), LiteralQuery::All);
}

}  // namespace
}  // namespace Kest::Core::Query
