/*
 * Tests how PathGlobFilter turns a list of gitignore-style globs into include and exclude rules
 * and how it judges paths. The table test runs Create and then Includes for each row; the ordering
 * test reads the rule lists back; the last two tests check which inputs Create refuses and the
 * exact error text. Includes takes a path relative to its root with '/' separators, plus a flag
 * that says whether the path is a folder. Some rows differ only in that flag.
 */
#include "core/query/path_glob_filter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/text/pcre2_regex.h"

namespace Kest::Core::Query {
namespace {

// An empty glob list gives no filter at all, not a filter that lets everything through. Callers
// must therefore handle the nullopt case as "no filtering".
TEST(PathGlobFilterTest, NoGlobsMeansNoFilter) {
  EXPECT_EQ(PathGlobFilter::Create({}), std::nullopt);
}

TEST(PathGlobFilterTest, Includes) {
  // One table row. is_directory lets the same path text be judged as a file or as a folder. For
  // example, "build" passes as a file under "!build/" but fails as a folder.
  struct Case {
    std::vector<std::string> globs;
    const char* path;
    bool is_directory;
    bool passes;
  };
  // Rows are grouped by the rule they show. Each group's comment states the rule, and the rows
  // give passing and failing paths side by side.
  const Case cases[] = {
      {{"*.md"}, "docs/a.md", false, true},
      {{"*.md"}, "docs/a.txt", false, false},
      {{"*.md"}, "A.MD", false, true},  // ignoring case
      {{"!*.min.js"}, "web/app.min.js", false, false},
      {{"!*.min.js"}, "web/app.js", false, true},
      {{"!*.min.js"}, "web", true, true},
      // An excluded folder takes everything below it, at any depth.
      {{"!node_modules"}, "node_modules", true, false},
      {{"!node_modules"}, "a/node_modules/b/c.js", false, false},
      {{"!node_modules"}, "node_modules_x/c.js", false, true},
      // A folder-only exclude: the folder and what it holds, not a file of that name.
      {{"!build/"}, "build/out.o", false, false},
      {{"!build/"}, "src/build/deep/out.o", false, false},
      {{"!build/"}, "build", false, true},
      {{"!build/"}, "build", true, false},
      // Includes test the path alone, never the folders above it.
      {{"src"}, "src", true, true},
      {{"src"}, "lib/src", false, true},
      {{"src"}, "src/main.c", false, false},
      {{"src/**"}, "src/main.c", false, true},
      {{"src/**"}, "src/a/b/main.c", false, true},
      {{"src/**"}, "lib/src/main.c", false, false},
      {{"/docs/*.md"}, "docs/a.md", false, true},
      {{"/docs/*.md"}, "x/docs/a.md", false, false},
      // Two includes: either one lets a path through; an exclude overrides.
      {{"*.md", "*.txt"}, "a.txt", false, true},
      {{"*.md", "*.txt"}, "a.md", false, true},
      {{"*.md", "*.txt"}, "a.c", false, false},
      {{"*.md", "!secret*"}, "notes/secret.md", false, false},
      {{"*.md", "!secret"}, "secret/a.md", false, false},
      {{"*.md", "!secret"}, "public/a.md", false, true},
      // A second "!" is the rule's own negation, which plays no part.
      {{"!!*.log"}, "a.log", false, false},
      // Lines git reads whose classes hold what the engine reads as syntax.
      {{"Q[:alpha:].txt"}, "d/Q:.txt", false, true},
      {{"Q[:alpha:].txt"}, "d/Qb.txt", false, false},
      {{"!x[=a=]y"}, "x=y", false, false},
  };
  // Each row builds a fresh filter, so no state carries over between rows. ASSERT_TRUE ends the
  // test if Create refuses a row, because every row here is meant to be accepted.
  for (const Case& c : cases) {
    std::optional<PathGlobFilter> filter = PathGlobFilter::Create(c.globs);
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->Includes(c.path, c.is_directory), c.passes)
        << testing::PrintToString(c.globs) << " " << c.path << (c.is_directory ? "/" : "");
  }
}

// Four globs give two rules of each kind. Each list keeps the order the globs had in the input,
// and Source() returns an exclude's text without its leading "!".
TEST(PathGlobFilterTest, RulesKeepTheirOrderAndLoseTheirExclamationMark) {
  std::vector<std::string> globs = {"*.md", "!vendor", "docs/**", "!*.tmp"};
  std::optional<PathGlobFilter> filter = PathGlobFilter::Create(globs);
  ASSERT_TRUE(filter);
  // The sizes are asserted first so that the indexing below cannot run past the end of either
  // list.
  ASSERT_EQ(filter->IncludeRules().size(), 2u);
  ASSERT_EQ(filter->ExcludeRules().size(), 2u);
  EXPECT_EQ(filter->IncludeRules()[0].Source(), "*.md");
  EXPECT_EQ(filter->IncludeRules()[1].Source(), "docs/**");
  EXPECT_EQ(filter->ExcludeRules()[0].Source(), "vendor");
  EXPECT_EQ(filter->ExcludeRules()[1].Source(), "*.tmp");
}

TEST(PathGlobFilterTest, AGlobWithoutAPatternIsRefusedAsTheUserGaveIt) {
  // Each of these is refused with invalid_argument. It is paired with a valid "*.c" to show that
  // one good glob does not hide a bad one. The message quotes the glob exactly as given, so "!//"
  // is reported as "empty glob '!//'".
  for (std::string glob : {"", "!", "   ", "#x", "!#x", "/", "!//"}) {
    std::vector<std::string> globs = {"*.c", glob};
    try {
      PathGlobFilter::Create(globs);
      ADD_FAILURE() << "accepted " << testing::PrintToString(glob);
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), "empty glob '" + glob + "'");
    }
  }
}

// Both globs hold a range whose ends are out of order. One is an include and one an exclude, which
// shows the "!" form fails the same way.
TEST(PathGlobFilterTest, AReversedRangeIsTheEnginesErrorNamingTheGlob) {
  for (std::string glob : {"[z-a].md", "![9-0]*"}) {
    std::vector<std::string> globs = {glob};
    EXPECT_THROW(PathGlobFilter::Create(globs), Text::RegexParseError) << glob;
    // Create is called a second time only to read the message. The engine's own text comes after
    // the glob as the user wrote it, "!" included.
    try {
      (void)PathGlobFilter::Create(globs);
    } catch (const Text::RegexParseError& error) {
      EXPECT_EQ(std::string(error.what()),
                "invalid glob '" + glob + "': range out of order in character class");
    }
  }
}

}  // namespace
}  // namespace Kest::Core::Query
