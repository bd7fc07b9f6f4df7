/*
 * Checks that the eligibility checker gives a single path the verdict a full walk of its root
 * would have reached. The fixture builds one tree whose root holds a .gitignore with a negated
 * line and a folder pattern, and a sub/.ignore whose rule also covers deeper folders. It also
 * holds the default-excluded node_modules, a hidden folder, a hidden file and a file outside the
 * root. Each verdict carries a reason text, a skip reason and an entry. The later tests cover
 * links, a hidden root, caching of ignore rules per folder, and which folders a walk would enter.
 */
#include "core/update/eligibility_checker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/text/path_text.h"
#include "support/file_tree.h"
#include "support/platform.h"
#include "windows/path_util.h"

namespace Kest::Core::Update {
namespace {

using Storage::SkipReason;
using Testing::FileTree;

class EligibilityCheckerTest : public testing::Test {
 protected:
  EligibilityCheckerTest() {
    tree_.Write("outside.txt", "o");
    tree_.Write("root/.gitignore", "*.log\n!keep.log\nbuild-out/\n");
    tree_.Write("root/a.txt", "a");
    tree_.Write("root/x.log", "x");
    tree_.Write("root/keep.log", "k");
    tree_.Write("root/pic.png", "p");
    tree_.Write("root/build-out/o.txt", "o");
    tree_.Write("root/node_modules/pkg/deep/m.txt", "m");
    tree_.Write("root/sub/.ignore", "secret.txt\n");
    tree_.Write("root/sub/secret.txt", "s");
    tree_.Write("root/sub/deeper/secret.txt", "s");
    tree_.Write("root/sub/deeper/open.txt", "o");
    tree_.Write("root/shy/inner/f.txt", "f");
    tree_.Write("root/quiet.txt", "q");
    // MakeHidden returns the path after hiding, which may differ from the one passed in, so later
    // cases use shy_ and quiet_ rather than At.
    shy_ = Testing::MakeHidden(tree_.At("root/shy"));
    quiet_ = Testing::MakeHidden(tree_.At("root/quiet.txt"));
  }

  Eligibility Classify(const std::string& path) { return checker_.Classify(Root(), path); }
  std::string Root() const { return tree_.At("root"); }
  std::string At(const std::string& relative) const { return tree_.At("root/" + relative); }

  FileTree tree_;
  // Ignore rules are cached per folder inside this checker, so a test that needs the files read
  // afresh must build another checker.
  EligibilityChecker checker_{Indexing::IndexingOptions::Default()};
  std::string shy_, quiet_;
};

TEST_F(EligibilityCheckerTest, ClassifiesFilesAsTheWalkWouldHaveSortedThem) {
  using Windows::PathUtil;
  // The tests expect this size to exceed the default options' size limit: such a file is skipped
  // as TooLarge but still gets an entry.
  tree_.Write("root/big.txt", std::string(10485761, 'b'));
  struct Case {
    std::string path;
    std::optional<std::string> reason;
    std::optional<SkipReason> skip;
  };
  const Case cases[] = {
      {At("a.txt"), std::nullopt, std::nullopt},
      {At("keep.log"), std::nullopt, std::nullopt},  // re-included by a negated line
      {At("sub/deeper/open.txt"), std::nullopt, std::nullopt},
      {At("big.txt"), std::nullopt, SkipReason::TooLarge},
      {At("pic.png"), std::nullopt, SkipReason::ExcludedType},
      {At("x.log"), "ignored", std::nullopt},
      {At("sub/secret.txt"), "ignored", std::nullopt},
      {At("sub/deeper/secret.txt"), "ignored", std::nullopt},  // a rule of an enclosing folder
      {At("build-out/o.txt"), "in an excluded folder", std::nullopt},  // an ignored folder
      {At("node_modules/pkg/deep/m.txt"), "in an excluded folder", std::nullopt},
      {PathUtil::Join(PathUtil::Join(shy_, "inner"), "f.txt"), "in an excluded folder",
       std::nullopt},
      {tree_.At("outside.txt"), "in an excluded folder", std::nullopt},
      {quiet_, "hidden, system, or link", std::nullopt},
      {At("missing.txt"), "gone", std::nullopt},
      {At("sub"), "gone", std::nullopt},  // a folder where a file was
  };
  for (const Case& c : cases) {
    Eligibility result = Classify(c.path);
    EXPECT_EQ(result.Reason, c.reason) << c.path;
    EXPECT_EQ(result.Skip, c.skip) << c.path;
    // Every verdict except "gone" carries an entry, including ignored, excluded and hidden files.
    EXPECT_EQ(result.Entry.has_value(), c.reason != "gone") << c.path;
  }
  // The entry reports the file's real byte count, not the limit it broke.
  EXPECT_EQ(Classify(At("big.txt")).Entry->Size, 10485761);
}

TEST_F(EligibilityCheckerTest, ALinkIsLeftOut) {
  std::error_code error;
  // The error_code overload keeps a platform without symbolic links from throwing, so the test can
  // skip instead.
  std::filesystem::create_symlink(Text::ToPath(At("a.txt")), Text::ToPath(At("link.txt")), error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  EXPECT_EQ(Classify(At("link.txt")).Reason, "hidden, system, or link");
}

TEST_F(EligibilityCheckerTest, AHiddenRootStillHoldsEligibleFiles) {
  std::string root = Testing::MakeHidden(Root());
  std::string file = Windows::PathUtil::Join(root, "a.txt");
  // A hidden root does not exclude its own files, and rules are still returned for the root folder
  // itself.
  EXPECT_EQ(checker_.Classify(root, file).Reason, std::nullopt);
  EXPECT_NE(checker_.RulesFor(root, root), nullptr);
}

TEST_F(EligibilityCheckerTest, RulesOfAFolderAreReadOnceAndKept) {
  EXPECT_EQ(Classify(At("x.log")).Reason, "ignored");
  EXPECT_EQ(checker_.RulesFor(Root(), At("sub/deeper")),
            checker_.RulesFor(Root(), At("sub/deeper")));
  // The .gitignore now excludes nothing, but this checker keeps the rules it read before; only a
  // new checker sees the empty file.
  tree_.Write("root/.gitignore", "");
  EXPECT_EQ(Classify(At("x.log")).Reason, "ignored");
  EXPECT_EQ(
      EligibilityChecker(Indexing::IndexingOptions::Default()).Classify(Root(), At("x.log")).Reason,
      std::nullopt);
}

TEST_F(EligibilityCheckerTest, TellsWhichFoldersTheWalkWouldEnter) {
  auto parent = checker_.RulesFor(Root(), Root());
  ASSERT_NE(parent, nullptr);
  EXPECT_TRUE(checker_.IsIncludedDirectory(At("sub"), *parent));
  EXPECT_FALSE(checker_.IsIncludedDirectory(At("build-out"), *parent));
  EXPECT_FALSE(checker_.IsIncludedDirectory(At("node_modules"), *parent));
  EXPECT_FALSE(checker_.IsIncludedDirectory(shy_, *parent));
  EXPECT_FALSE(checker_.IsIncludedDirectory(At("a.txt"), *parent));
  EXPECT_FALSE(checker_.IsIncludedDirectory(At("nowhere"), *parent));
  // A folder above the root has no rules, so RulesFor returns null.
  EXPECT_EQ(checker_.RulesFor(Root(), tree_.Root()), nullptr);
}

}  // namespace
}  // namespace Kest::Core::Update
