/*
 * Tests a Walker that turns a folder tree into a lazy sequence of items (the folder itself, files,
 * and skipped files with a reason), pulled one at a time with Next. The helpers render each
 * WalkItem as a short string relative to the FileTree root, so most tests compare plain string
 * lists, often after sorting because the listing order within a folder is not fixed. SmallOptions
 * keeps the default exclusion lists but lowers the size limit, so a too-large skip needs only a
 * few bytes. InaccessibleDirectories is read after walking to check how many folders could not be
 * listed.
 */
#include "core/indexing/walker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stop_token>
#include <string>
#include <vector>

#include "base/errors.h"
#include "core/storage/schema.h"
#include "core/text/pcre2_regex.h"
#include "support/file_tree.h"
#include "windows/file_identity.h"
#include "windows/path_util.h"

namespace Kest::Core::Indexing {
namespace {

using Storage::SkipReason;
using Testing::FileTree;

// Small limits so that "too large" needs only a few bytes.
const IndexingOptions& SmallOptions() {
  // A function-local static, built once and shared by every walker made through Walk(tree); the 10
  // is the byte limit past which files are skipped as too-large, as big.txt shows below.
  static const IndexingOptions options(IndexingOptions::Default().ExcludedDirectoryNames,
                                       IndexingOptions::Default().GeneratedSuffixes,
                                       IndexingOptions::Default().ExcludedExtensions, 10, 5000);
  return options;
}

// Each item as "dir <relative>", "file <relative>" or "skip <relative> <reason>",
// with "/" separators; the root is "dir .".
std::string Describe(const FileTree& tree, const WalkItem& item) {
  // The root is matched whole; otherwise the root and the separator after it are cut off, so a
  // root /r and an item /r/a/x.txt give a/x.txt.
  std::string relative =
      PathOf(item) == tree.Root() ? "." : PathOf(item).substr(tree.Root().size() + 1);
  std::replace(relative.begin(), relative.end(), Windows::PathUtil::Separator, '/');
  if (std::holds_alternative<DirectoryItem>(item)) return "dir " + relative;
  if (std::holds_alternative<FileItem>(item)) return "file " + relative;
  // Any other alternative is a SkippedItem, and its reason is printed by the schema's name, such
  // as too-large, generated or type.
  return "skip " + relative + " " + Storage::Schema::SkipName(std::get<SkippedItem>(item).Reason);
}

// Pulls every item until the walk ends; the default token can never be stopped.
std::vector<std::string> Walk(const FileTree& tree, Walker& walker, std::stop_token token = {}) {
  std::vector<std::string> items;
  for (const WalkItem& item : walker.Walk(tree.Root(), token))
    items.push_back(Describe(tree, item));
  return items;
}

std::vector<std::string> Walk(const FileTree& tree) {
  Walker walker(SmallOptions());
  return Walk(tree, walker);
}

TEST(WalkerTest, AnEmptyRootYieldsItsOwnFolderOnly) {
  FileTree tree;
  Walker walker(IndexingOptions::Default());
  std::vector<WalkItem> items;
  // Even with nothing below it, the root is yielded as a DirectoryItem carrying its own file
  // identity.
  for (const WalkItem& item : walker.Walk(tree.Root(), {})) items.push_back(item);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0],
            WalkItem(DirectoryItem{tree.Root(), Windows::FileIdentity::OfPath(tree.Root())}));
  EXPECT_EQ(walker.InaccessibleDirectories(), 0);
}

TEST(WalkerTest, ARootThatCannotBeListedYieldsNothingAndCountsOne) {
  FileTree tree;
  Walker walker(IndexingOptions::Default());
  // The missing root gives no item at all on the first Next, yet still adds one to the
  // inaccessible count.
  auto walk = walker.Walk(tree.At("missing"), {});
  EXPECT_EQ(walk.Next(), std::nullopt);
  EXPECT_EQ(walker.InaccessibleDirectories(), 1);
}

TEST(WalkerTest, FilesComeWithTheirFolderAndSubfoldersDepthFirstLastListedFirst) {
  FileTree tree;
  tree.Write("a/x.txt", "x");
  tree.Write("a/deep/y.txt", "y");
  tree.Write("b/z.txt", "z");
  tree.Folder("c");
  tree.Write("top.txt", "t");
  tree.Write("big.txt", "more than ten bytes");

  Walker walker(SmallOptions());
  std::vector<std::string> items = Walk(tree, walker);

  // The root's subfolders are entered in the reverse of the listing's order.
  std::vector<std::string> subfolders;
  // Inserting each subfolder at the front reverses the listing, which is the order in which the
  // walk is expected to enter them.
  for (const auto& entry : Walker::List(tree.Root())) {
    if (entry.IsDirectory)
      subfolders.insert(subfolders.begin(), "dir " + entry.Path.substr(tree.Root().size() + 1));
  }
  std::vector<std::string> entered;
  // Keeps only the root's direct subfolders: no slash in the path, and not the root itself.
  for (const auto& item : items) {
    if (item.starts_with("dir ") && item.find('/') == std::string::npos && item != "dir .")
      entered.push_back(item);
  }
  EXPECT_EQ(entered, subfolders);

  // Ten items: the root, its two files, a, a/x.txt, a/deep, a/deep/y.txt, b, b/z.txt and c.
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(items[0], "dir .");
  // The root's files come right after it, but in listing order, so they are sorted before
  // comparing.
  std::vector<std::string> root_files(items.begin() + 1, items.begin() + 3);
  std::sort(root_files.begin(), root_files.end());
  EXPECT_EQ(root_files, (std::vector<std::string>{"file top.txt", "skip big.txt too-large"}));
  auto at = [&](const std::string& item) {
    return std::find(items.begin(), items.end(), item) - items.begin();
  };
  // A folder's files follow its own item at once, and its subfolders come after those files.
  EXPECT_EQ(at("file a/x.txt"), at("dir a") + 1);
  EXPECT_EQ(at("dir a/deep"), at("dir a") + 2);
  EXPECT_EQ(at("file a/deep/y.txt"), at("dir a/deep") + 1);
  EXPECT_EQ(at("file b/z.txt"), at("dir b") + 1);
  EXPECT_LT(at("dir c"), static_cast<std::ptrdiff_t>(items.size()));
}

TEST(WalkerTest, ExcludedFolderNamesAreNotEnteredButSameNamedFilesAreKept) {
  FileTree tree;
  tree.Write("Node_Modules/dep.js", "x");
  tree.Write("BIN/tool.txt", "x");
  tree.Write("bin2/kept.txt", "x");
  tree.Write("src/node_modules", "a file");
  tree.Write("notes.pdf", "x");
  tree.Write("app.min.js", "x");
  // Node_Modules and BIN are left out while bin2 is walked and a file named node_modules is kept,
  // so only folders are matched, by whole name.
  std::vector<std::string> items = Walk(tree);
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<std::string>{"dir .", "dir bin2", "dir src", "file bin2/kept.txt",
                                             "file src/node_modules", "skip app.min.js generated",
                                             "skip notes.pdf type"}));
}

TEST(WalkerTest, IgnoreRulesComeBeforeTheFileRulesAndKeepFoldersShut) {
  FileTree tree;
  tree.Write(".gitignore", "ignored-big.txt\nskipped/\n*.log\n");
  tree.Write("ignored-big.txt", "more than ten bytes");
  tree.Write("kept-big.txt", "more than ten bytes");
  tree.Write("skipped/inner.txt", "x");
  tree.Write("sub/.ignore", "!keep.log\n");
  tree.Write("sub/keep.log", "x");
  tree.Write("sub/drop.log.txt", "x");
  tree.Write("drop.log", "x");
  // ignored-big.txt would be too large, yet it yields no skip item at all, so ignore rules are
  // applied before the size rule; skipped/ is never entered, and the !keep.log line in sub/.ignore
  // brings back what *.log drops.
  std::vector<std::string> items = Walk(tree);
  std::sort(items.begin(), items.end());
  // Dot-named files are hidden on POSIX only; leave the rule files out.
  std::erase_if(items, [](const std::string& item) { return item.ends_with("ignore"); });
  EXPECT_EQ(items, (std::vector<std::string>{"dir .", "dir sub", "file sub/drop.log.txt",
                                             "file sub/keep.log", "skip kept-big.txt too-large"}));
}

TEST(WalkerTest, AnIgnoreLineTheEngineRejectsEndsTheWalk) {
  FileTree tree;
  tree.Write("sub/.gitignore", "[z-a]x\n");
  tree.Write("a.txt", "x");
  Walker walker(IndexingOptions::Default());
  auto walk = walker.Walk(tree.Root(), {});
  // The bad range in the nested ignore file is only met when sub is entered, so the parse error
  // comes out of Next rather than out of Walk.
  EXPECT_THROW(while (walk.Next()){}, Text::RegexParseError);
}

TEST(WalkerTest, AFolderThatVanishesBeforeItIsEnteredIsCountedAndTheWalkGoesOn) {
  FileTree tree;
  tree.Write("a/x.txt", "x");
  tree.Write("b/y.txt", "y");
  tree.Write("c/z.txt", "z");
  Walker walker(IndexingOptions::Default());
  auto walk = walker.Walk(tree.Root(), {});
  // Removing b at this point makes entering it fail; that failure is counted, and a and c are
  // still walked.
  ASSERT_TRUE(walk.Next());  // the root, listed; its subfolders are pending
  tree.Remove("b");
  std::vector<std::string> rest;
  while (auto item = walk.Next()) rest.push_back(Describe(tree, *item));
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(rest, (std::vector<std::string>{"dir a", "dir c", "file a/x.txt", "file c/z.txt"}));
  EXPECT_EQ(walker.InaccessibleDirectories(), 1);
}

TEST(WalkerTest, CancellingTakesEffectWhenTheNextFolderIsTaken) {
  FileTree tree;
  tree.Write("one.txt", "x");
  tree.Write("two.txt", "x");
  tree.Write("sub/three.txt", "x");
  std::stop_source source;
  Walker walker(IndexingOptions::Default());
  auto walk = walker.Walk(tree.Root(), source.get_token());
  ASSERT_TRUE(walk.Next());
  source.request_stop();
  // Stopping is checked only when the next folder is taken, so the two root files still come and
  // the move into sub throws.
  ASSERT_TRUE(walk.Next());  // the root's files still come
  ASSERT_TRUE(walk.Next());
  EXPECT_THROW(walk.Next(), OperationCanceledError);
}

}  // namespace
}  // namespace Kest::Core::Indexing
