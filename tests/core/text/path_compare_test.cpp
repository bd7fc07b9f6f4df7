#include "core/text/path_compare.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "windows/path_util.h"

namespace Kest::Core::Text {
namespace {

using Windows::PathUtil;

// relative with "/" made the platform's separator.
std::string Native(std::string_view relative) {
  std::string path;
  for (char c : relative) path.push_back(c == '/' ? PathUtil::Separator : c);
  return path;
}

// The platform's root ("C:\" or "/") followed by relative.
std::string At(std::string_view relative) {
  return PathUtil::FullPath(std::string(1, PathUtil::Separator)) + Native(relative);
}

TEST(PathCompareTest, PathBelowIsWhatFollowsTheFolderAndItsSeparator) {
  const bool ignores_case = !PathUtil::CaseSensitiveNames;
  const std::optional<std::string> none;
  struct Case {
    std::string path;
    std::string folder;
    std::optional<std::string> below;
  };
  const Case cases[] = {
      {At("r/repo"), At("r/repo"), ""},
      {At("r/repo/"), At("r/repo"), ""},
      {At("r/repo"), At("r/repo/"), ""},
      {At("r/repo/x"), At("r/repo"), "x"},
      {At("r/repo/x/y"), At("r/repo/"), Native("x/y")},
      {At("r/repo2/x"), At("r/repo"), none},
      {At("r"), At("r/repo"), none},
      {At("r/repo/x"), "", none},
      // A root's separator is its own.
      {At("r/repo"), At(""), Native("r/repo")},
      {At(""), At(""), ""},
      // Letter case, also where a case variant has another length (ı is I).
      {At("R/REPO/x"), At("r/repo"), ignores_case ? std::optional<std::string>("x") : none},
      {At("r/DIR/x"), At("r/d\xC4\xB1r"), ignores_case ? std::optional<std::string>("x") : none},
  };
  for (const Case& c : cases) {
    std::optional<std::string_view> below = PathBelow(c.path, c.folder);
    EXPECT_EQ(below ? std::optional<std::string>(*below) : none, c.below)
        << c.path << " below " << c.folder;
    EXPECT_EQ(SamePath(c.path, c.folder), c.below == "") << c.path << " same as " << c.folder;
    EXPECT_EQ(IsInside(c.path, c.folder), c.below && !c.below->empty())
        << c.path << " inside " << c.folder;
  }
}

TEST(PathCompareTest, WindowsRootsWithoutTheirSeparator) {
  // A drive root as a folder of rules holds it ("C:"), and a share root has
  // no separator of its own. On POSIX "\\" is part of a name.
  const bool windows = PathUtil::Separator == '\\';
  const std::optional<std::string_view> none;
  EXPECT_EQ(PathBelow("C:\\x\\y", "C:"), windows ? "x\\y" : none);
  EXPECT_EQ(PathBelow("\\\\server\\share\\x", "\\\\server\\share"), windows ? "x" : none);
  EXPECT_EQ(PathBelow("\\\\server\\share2\\x", "\\\\server\\share"), none);
}

TEST(PathCompareTest, NamesCompareAsThePlatformComparesThem) {
  EXPECT_TRUE(SameName("kest.exe", "kest.exe"));
  EXPECT_EQ(SameName("Kest.exe", "KEST.EXE"), !PathUtil::CaseSensitiveNames);
  EXPECT_FALSE(SameName("kest.exe", "kest.ex"));
  // Names are not paths: a trailing separator makes another name.
  EXPECT_FALSE(SameName("kest", "kest" + std::string(1, PathUtil::Separator)));
}

}  // namespace
}  // namespace Kest::Core::Text
