/*
 * Tests on Windows how PathKey turns a path into a key: the path is made full, its trailing
 * separator is dropped except at a drive root, and it is upper-cased. Beneath gives the half-open
 * range of keys below a folder, and IsSameOrUnder tests containment. The last two tests cover how
 * PathUtil builds extended-length paths, measures roots, takes parents and joins names.
 */
#include "core/storage/path_key.h"

#include <gtest/gtest.h>

#include "windows/path_util.h"

namespace Kest::Core::Storage {
namespace {

using Windows::PathUtil;

TEST(PathKeyWindowsTest, KeysAreUpperCaseFullPaths) {
  // Dot segments are resolved and forward slashes become backslashes. Upper-casing leaves ß as it
  // is but capitalises ä, and the dotless i maps to a plain I.
  const std::pair<const char*, const char*> cases[] = {
      {R"(c:\Users\me\Notes\)", R"(C:\USERS\ME\NOTES)"},
      {R"(C:\)", R"(C:\)"},
      {"c:/users/me/./notes/../docs", R"(C:\USERS\ME\DOCS)"},
      {R"(\\server\share\dir\)", R"(\\SERVER\SHARE\DIR)"},
      {R"(\\server\share\)", R"(\\SERVER\SHARE)"},
      {"c:\\stra\xC3\x9F"
       "e\\\xC3\xA4",
       "C:\\STRA\xC3\x9F"
       "E\\\xC3\x84"},            // ß stays, ä becomes Ä
      {"c:\\\xC4\xB1", "C:\\I"},  // dotless i: invariant simple mapping
  };
  // The input path is streamed into any failure message, so a failure names the case that broke.
  for (const auto& [path, key] : cases) EXPECT_EQ(PathKey::Of(path), key) << path;
}

TEST(PathKeyWindowsTest, BeneathIsTheRangeOfKeysBelowAFolder) {
  auto [low, high] = PathKey::Beneath(R"(C:\NOTES)");
  EXPECT_EQ(low, R"(C:\NOTES\)");
  EXPECT_EQ(high, R"(C:\NOTES])");
  auto inside = [&](const std::string& key) { return low <= key && key < high; };
  EXPECT_TRUE(inside(R"(C:\NOTES\A)"));
  EXPECT_TRUE(inside(R"(C:\NOTES\Z\Y)"));
  EXPECT_FALSE(inside(R"(C:\NOTES)"));
  EXPECT_FALSE(inside(R"(C:\NOTES2)"));
  // C:\NOTES]X sorts after high, so it falls outside the range, just as C:\NOTES2 does.
  EXPECT_FALSE(inside(R"(C:\NOTES]X)"));

  // A root already ends in a backslash, so low keeps the root as it is, and high is C: followed by
  // ']'.
  auto root = PathKey::Beneath(R"(C:\)");
  EXPECT_EQ(root.first, R"(C:\)");
  EXPECT_EQ(root.second, "C:]");
}

TEST(PathKeyWindowsTest, IsSameOrUnder) {
  EXPECT_TRUE(PathKey::IsSameOrUnder(R"(C:\NOTES)", R"(C:\NOTES)"));
  EXPECT_TRUE(PathKey::IsSameOrUnder(R"(C:\NOTES\A)", R"(C:\NOTES)"));
  EXPECT_TRUE(PathKey::IsSameOrUnder(R"(C:\NOTES)", R"(C:\)"));
  // A shared text prefix is not enough: NOTES2 is not under NOTES because no separator follows the
  // shared part.
  EXPECT_FALSE(PathKey::IsSameOrUnder(R"(C:\NOTES2)", R"(C:\NOTES)"));
  EXPECT_FALSE(PathKey::IsSameOrUnder(R"(C:\)", R"(C:\NOTES)"));
}

TEST(PathUtilWindowsTest, ExtendedLengthForm) {
  EXPECT_EQ(PathUtil::ToExtendedLength(R"(C:\work\a.txt)"), R"(\\?\C:\work\a.txt)");
  EXPECT_EQ(PathUtil::ToExtendedLength(R"(\\srv\share\a)"), R"(\\?\UNC\srv\share\a)");
  EXPECT_EQ(PathUtil::ToExtendedLength(R"(\\?\C:\a)"), R"(\\?\C:\a)");
  EXPECT_EQ(PathUtil::ToExtendedLength(R"(\\.\C:)"), R"(\\.\C:)");
  // A relative path is first made full against the current directory and then given the prefix.
  std::string relative = PathUtil::ToExtendedLength("a.txt");
  EXPECT_EQ(relative, R"(\\?\)" + PathUtil::FullPath("a.txt"));
  EXPECT_TRUE(relative.ends_with(R"(\a.txt)"));
}

TEST(PathUtilWindowsTest, RootsParentsAndJoins) {
  EXPECT_EQ(PathUtil::RootLength(R"(C:\a)"), 3u);
  EXPECT_EQ(PathUtil::RootLength(R"(\\srv\share\a)"), 11u);
  EXPECT_EQ(PathUtil::RootLength(R"(\\?\C:\a)"), 7u);
  EXPECT_EQ(PathUtil::RootLength(R"(\\?\UNC\srv\share\a)"), 17u);
  EXPECT_EQ(PathUtil::Parent(R"(C:\a)"), R"(C:\)");
  EXPECT_EQ(PathUtil::Parent(R"(C:\a\b\)"), R"(C:\a)");
  // The parent of a root is the root itself. A trailing separator is ignored before the parent is
  // taken.
  EXPECT_EQ(PathUtil::Parent(R"(C:\)"), R"(C:\)");
  EXPECT_EQ(PathUtil::Parent(R"(\\srv\share\a)"), R"(\\srv\share)");
  // Join adds a separator only when the first part does not already end in one.
  EXPECT_EQ(PathUtil::Join(R"(C:\)", "Kest"), R"(C:\Kest)");
  EXPECT_EQ(PathUtil::Join(R"(C:\x)", "Kest"), R"(C:\x\Kest)");
}

}  // namespace
}  // namespace Kest::Core::Storage
