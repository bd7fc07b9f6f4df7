/*
 * Tests IgnoreStack, a chain of frames built as folders are entered. Each frame holds the rules
 * from one folder's .gitignore, its .ignore and, at a repository top, the exclude file under its
 * git folder. IsIgnored answers for full paths. ForRootParent collects rules from the enclosing
 * repository's top down to a root's parent, and gives the shared Empty stack outside a repository.
 * Enter gives a child frame, gives back the same frame when there is nothing to add, and starts a
 * chain with no parent at a repository top. The fixture writes real files under a fresh temporary
 * folder.
 */
#include "core/ignore/ignore_stack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/ignore/ignore_file_error.h"
#include "core/text/path_text.h"
#include "windows/path_util.h"

namespace Kest::Core::Ignore {
namespace {

namespace fs = std::filesystem;
using Windows::PathUtil;

// Appends relative to path, turning each "/" into the platform separator; Join(top, "/a/b") gives
// top, then the separator, "a", the separator and "b".
std::string Join(std::string path, std::string_view relative) {
  for (char c : relative) path.push_back(c == '/' ? PathUtil::Separator : c);
  return path;
}

class IgnoreStackTest : public testing::Test {
 protected:
  // The random number keeps runs from sharing a folder. The "é" puts a non-ASCII name in every
  // path, so each conversion through PathText and ToPath is exercised.
  void SetUp() override {
    std::random_device random;
    top_ = Text::PathText(fs::temp_directory_path() /
                          ("kest-ignore-" + std::to_string(random()) + "-é"));
    fs::create_directories(Text::ToPath(top_));
  }
  void TearDown() override { fs::remove_all(Text::ToPath(top_)); }

  // The full path of relative ("/" separators) under the test folder.
  std::string At(std::string_view relative) const {
    // Relative starts without a separator, so one is added after top_.
    return Join(top_ + PathUtil::Separator, relative);
  }

  // The parent folders are made first because an ofstream does not create them. Binary mode writes
  // the bytes unchanged, which the CR, LF and UTF-16 tests rely on.
  void Write(std::string_view relative, std::string_view bytes) const {
    fs::create_directories(Text::ToPath(At(relative)).parent_path());
    std::ofstream(Text::ToPath(At(relative)), std::ios::binary) << bytes;
  }
  void MakeFolder(std::string_view relative) const {
    fs::create_directories(Text::ToPath(At(relative)));
  }

  // The test folder as text, kept in the form PathText produces.
  std::string top_;
};

// The rules come from the repository top, repo/.git/info/exclude and repo/.gitignore, down through
// sub/.ignore. The .gitignore above the repository is not read. An unanchored rule still reaches
// deep/x.top.
TEST_F(IgnoreStackTest, ARootInsideARepositoryGetsTheRulesFromItsTopDown) {
  Write(".gitignore", "*.outside\n");
  Write("repo/.git/info/exclude", "*.ex\n");
  Write("repo/.gitignore", "*.top\n");
  Write("repo/sub/.ignore", "*.sub\n");
  MakeFolder("repo/sub/root");

  auto stack = IgnoreStack::ForRootParent(At("repo/sub/root"));
  for (const char* name : {"x.ex", "x.top", "x.sub", "deep/x.top"}) {
    EXPECT_TRUE(stack->IsIgnored(At("repo/sub/root/" + std::string(name)), false)) << name;
  }
  EXPECT_FALSE(stack->IsIgnored(At("repo/sub/root/x.outside"), false));
  EXPECT_FALSE(stack->IsIgnored(At("repo/sub/root/x.c"), false));
}

TEST_F(IgnoreStackTest, ARootOutsideAnyRepositoryGetsNothingFromAbove) {
  Write(".gitignore", "*.c\n");
  MakeFolder("root");
  // Equal pointers: outside a repository the shared empty stack is given back rather than a new
  // frame.
  EXPECT_EQ(IgnoreStack::ForRootParent(At("root")), IgnoreStack::Empty());
}

// A .git folder makes root/own a repository top: its frame has no parent, so the *.log rule of
// root stops applying inside it. A .git folder with no rule files still gives a new, empty frame
// that hides the rules above it.
TEST_F(IgnoreStackTest, ARepositoryTopTakesItsInfoExcludeAndHidesEverythingAbove) {
  Write("root/.gitignore", "*.log\n");
  Write("root/own/.git/info/exclude", "*.own\n");
  Write("root/bare/.git/HEAD", "");  // a repository without rule files
  auto root = IgnoreStack::Empty()->Enter(At("root"));
  EXPECT_EQ(root->Parent(), nullptr);
  EXPECT_TRUE(root->IsIgnored(At("root/x.log"), false));

  auto nested = root->Enter(At("root/own"));
  EXPECT_EQ(nested->Parent(), nullptr);
  EXPECT_TRUE(nested->IsIgnored(At("root/own/x.own"), false));
  EXPECT_FALSE(nested->IsIgnored(At("root/own/x.log"), false));

  auto bare = root->Enter(At("root/bare"));
  EXPECT_NE(bare, root);
  EXPECT_TRUE(bare->Rules().empty());
  EXPECT_FALSE(bare->IsIgnored(At("root/bare/x.log"), false));
  // A folder that does not exist has no rule files to read, so it counts as plain.
  EXPECT_EQ(root->Enter(At("root/plain")), root);  // no rule files: the same frame
}

// A .git file names its git folder on its first line. The key must be lower case and start the
// line, and trailing spaces and the CR are dropped from the value. The value is resolved against
// the folder holding the file, so "root/../store/wt" becomes store/wt.
TEST_F(IgnoreStackTest, AGitFileLeadsToTheInfoExcludeOfItsGitdir) {
  Write("store/wt/info/exclude", "*.wt\n");
  Write("root/.git", "gitdir: ../store/wt \r\nmore\n");
  Write("spaced/.git", " gitdir: ../store/wt\n");
  Write("capital/.git", "GITDIR: ../store/wt\n");
  Write("empty/.git", "");

  auto expected = Join(At("store/wt"), "/info/exclude");
  EXPECT_EQ(IgnoreStack::InfoExcludePath(At("root")), expected);
  EXPECT_EQ(IgnoreStack::InfoExcludePath(At("spaced")), std::nullopt);
  EXPECT_EQ(IgnoreStack::InfoExcludePath(At("capital")), std::nullopt);
  EXPECT_EQ(IgnoreStack::InfoExcludePath(At("empty")), std::nullopt);
  EXPECT_TRUE(IgnoreStack::Empty()->Enter(At("root"))->IsIgnored(At("root/a.wt"), false));
}

// The deepest frame that decides wins, and within a folder the last matching line decides, with
// .ignore read after .gitignore. For example, in/outer.log is ignored by "outer.log" in root/in
// even though root's "!outer.log" would keep it, and root/keep.both is kept because ".ignore"'s
// "!keep.both" comes after "*.both".
TEST_F(IgnoreStackTest, TheDeepestDecidingRuleWinsAndIgnoreOverridesGitignore) {
  Write("root/.gitignore", "*.log\n!outer.log\n*.both\n");
  Write("root/.ignore", "!keep.both\n");
  Write("root/in/.gitignore", "!keep.log\nouter.log\n");
  auto root = IgnoreStack::Empty()->Enter(At("root"));
  auto in = root->Enter(At("root/in"));
  EXPECT_EQ(in->Parent(), root);
  EXPECT_TRUE(in->IsIgnored(At("root/in/a.log"), false));
  EXPECT_FALSE(in->IsIgnored(At("root/in/keep.log"), false));
  EXPECT_TRUE(in->IsIgnored(At("root/in/outer.log"), false));
  EXPECT_FALSE(root->IsIgnored(At("root/outer.log"), false));
  EXPECT_TRUE(root->IsIgnored(At("root/a.both"), false));
  EXPECT_FALSE(root->IsIgnored(At("root/keep.both"), false));
}

// All three rule files take the file system's case rule: PathUtil::CaseSensitiveNames decides
// whether the lower-case variants below are ignored too.
TEST_F(IgnoreStackTest, RuleFilesCompareAsTheFileSystemComparesNames) {
  // Git keeps *.S assembly that a *.s line ignores where names keep their
  // case, and ignores both where they do not.
  Write("root/.gitignore", "*.s\nBuild/\n");
  Write("root/.git/info/exclude", "/[T]odo\n");
  Write("root/.ignore", "Notes.txt\n");
  auto root = IgnoreStack::Empty()->Enter(At("root"));
  EXPECT_TRUE(root->IsIgnored(At("root/a.s"), false));
  EXPECT_TRUE(root->IsIgnored(At("root/Build"), true));
  EXPECT_TRUE(root->IsIgnored(At("root/Todo"), false));
  EXPECT_TRUE(root->IsIgnored(At("root/Notes.txt"), false));
  const bool ignores_case = !PathUtil::CaseSensitiveNames;
  EXPECT_EQ(root->IsIgnored(At("root/a.S"), false), ignores_case);
  EXPECT_EQ(root->IsIgnored(At("root/build"), true), ignores_case);
  EXPECT_EQ(root->IsIgnored(At("root/todo"), false), ignores_case);
  EXPECT_EQ(root->IsIgnored(At("root/notes.TXT"), false), ignores_case);
}

// Anchored rules match only at the folder of their file, while "build/" matches a folder at any
// depth but never a file.
TEST_F(IgnoreStackTest, AnchoredRulesSeeThePathRelativeToTheirFolder) {
  Write("root/.gitignore", "/top.txt\ndoc/x\nbuild/\n");
  auto root = IgnoreStack::Empty()->Enter(At("root"));
  EXPECT_TRUE(root->IsIgnored(At("root/top.txt"), false));
  EXPECT_FALSE(root->IsIgnored(At("root/a/top.txt"), false));
  EXPECT_TRUE(root->IsIgnored(At("root/doc/x"), false));
  EXPECT_FALSE(root->IsIgnored(At("root/a/doc/x"), false));
  EXPECT_TRUE(root->IsIgnored(At("root/a/build"), true));
  EXPECT_FALSE(root->IsIgnored(At("root/a/build"), false));
}

// A frame checks that the path lies inside its folder by whole names: "Repo2" shares the text
// "Repo" but is not inside it.
TEST_F(IgnoreStackTest, AFolderRulesReachOnlyWhatLiesInsideIt) {
  // "Repo" and "repo" are two folders where names keep their case.
  Write("Repo/.gitignore", "*.log\n");
  auto repo = IgnoreStack::Empty()->Enter(At("Repo"));
  EXPECT_TRUE(repo->IsIgnored(At("Repo/x.log"), false));
  EXPECT_TRUE(repo->IsIgnored(At("Repo/a/x.log"), false));
  EXPECT_FALSE(repo->IsIgnored(At("Repo2/x.log"), false));
  EXPECT_EQ(repo->IsIgnored(At("repo/x.log"), false), !PathUtil::CaseSensitiveNames);
}

// CR LF, a lone CR and LF each end a line. A UTF-16 file with a byte-order mark is decoded, and a
// UTF-8 mark is dropped. A missing file, or no path at all, adds nothing, so the count goes from 3
// to 5.
TEST_F(IgnoreStackTest, RuleFilesAreReadInTheirEncodingWithAnyLineEnd) {
  using namespace std::string_literals;
  Write("crlf/.gitignore", "a.x\r\nb.x\rc.x\n");
  Write("utf16/.gitignore",
        "\xFF\xFE"
        "*\0.\0x\0\n\0"s);
  Write("bom/.gitignore",
        "\xEF\xBB\xBF"
        "é.x\n");
  std::vector<IgnoreRule> rules;
  IgnoreStack::AddRules(rules, At("crlf/.gitignore"));
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[1].Source(), "b.x");
  EXPECT_EQ(rules[2].Source(), "c.x");
  IgnoreStack::AddRules(rules, At("utf16/.gitignore"));
  IgnoreStack::AddRules(rules, At("bom/.gitignore"));
  IgnoreStack::AddRules(rules, At("missing/.gitignore"));
  IgnoreStack::AddRules(rules, std::nullopt);
  ASSERT_EQ(rules.size(), 5u);
  EXPECT_EQ(rules[3].Source(), "*.x");
  EXPECT_EQ(rules[4].Pattern(), "é.x");
}

TEST_F(IgnoreStackTest, AReversedRangeInARuleFileEndsTheWalk) {
  Write("root/.gitignore", "ok\r\n\r\n[z-a] \r\n");
  try {
    IgnoreStack::Empty()->Enter(At("root"));
    ADD_FAILURE() << "the reversed range was accepted";
  } catch (const IgnoreFileError& error) {
    // The file, the line by number and as written; not the offset into the translation.
    EXPECT_EQ(std::string(error.what()), At("root/.gitignore") +
                                             ":3: invalid pattern '[z-a] ': range out of order "
                                             "in character class");
  }
  Write("repo/.git/info/exclude", "[z-a]\n");
  MakeFolder("repo/root");
  // An exclude file read by ForRootParent gives the engine's error as it is, not an
  // IgnoreFileError.
  EXPECT_THROW(IgnoreStack::ForRootParent(At("repo/root")), Text::RegexParseError);
}

}  // namespace
}  // namespace Kest::Core::Ignore
