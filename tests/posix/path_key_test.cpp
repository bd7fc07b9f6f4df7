/*
 * Tests POSIX path keys, made lexically: doubled separators, "." and ".." are resolved, a trailing
 * separator is dropped and case is kept. Relative paths are made absolute against the current
 * folder. Beneath gives the half-open key range under a folder, IsSameOrUnder compares whole
 * components, and PathUtil's Parent and Join are checked too.
 */
#include "core/storage/path_key.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "windows/path_util.h"

namespace Kest::Core::Storage {
namespace {

using Windows::PathUtil;

TEST(PathKeyPosixTest, KeysAreLexicalFullPathsThatKeepCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/me/Notes/", "/home/me/Notes"},
      {"/", "/"},
      {"//", "/"},
      {"/home//me/./notes/../docs", "/home/me/docs"},
      {"/../..", "/"},
      {"/a/b/..", "/a"},
      {"/Straße/ä", "/Straße/ä"},  // case kept: a and A are different files here
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(PathKey::Of(path), key) << path;

  std::string here = std::filesystem::current_path().string();
  // A relative path is joined to the current folder and then normalized.
  EXPECT_EQ(PathKey::Of("x/./y/"), here + "/x/y");
  EXPECT_EQ(PathUtil::FullPath("x/"), here + "/x/");  // the full path keeps its separator
}

TEST(PathKeyPosixTest, BeneathIsTheRangeOfKeysBelowAFolder) {
  // For "/notes", low is "/notes/" and high is "/notes0". '0' is the byte right after '/', so
  // every key beginning "/notes/" sorts in [low, high), and "/notes" itself falls below low.
  auto [low, high] = PathKey::Beneath("/notes");
  EXPECT_EQ(low, "/notes/");
  EXPECT_EQ(high, "/notes0");
  auto inside = [&](const std::string& key) { return low <= key && key < high; };
  EXPECT_TRUE(inside("/notes/a"));
  EXPECT_TRUE(inside("/notes/z/y"));
  EXPECT_FALSE(inside("/notes"));
  EXPECT_FALSE(inside("/notes2"));
  EXPECT_FALSE(inside("/notes0x"));
  EXPECT_FALSE(inside("/notes.d"));  // "." sorts below "/": outside the range

  // The root key already ends in '/', so low stays "/" and high is "0".
  EXPECT_EQ(PathKey::Beneath("/"), std::make_pair(std::string("/"), std::string("0")));
  // The folder is normalized first, so trailing separators give the same range.
  EXPECT_EQ(PathKey::Beneath("/notes//"), PathKey::Beneath("/notes"));
}

TEST(PathKeyPosixTest, IsSameOrUnder) {
  EXPECT_TRUE(PathKey::IsSameOrUnder("/notes", "/notes"));
  EXPECT_TRUE(PathKey::IsSameOrUnder("/notes/a", "/notes"));
  EXPECT_TRUE(PathKey::IsSameOrUnder("/notes", "/"));
  EXPECT_FALSE(PathKey::IsSameOrUnder("/notes2", "/notes"));
  EXPECT_FALSE(PathKey::IsSameOrUnder("/", "/notes"));
  // Comparison is case-sensitive: /Notes is not under /notes.
  EXPECT_FALSE(PathKey::IsSameOrUnder("/Notes/a", "/notes"));
}

TEST(PathUtilPosixTest, ParentAndJoin) {
  EXPECT_EQ(PathUtil::Parent("/a/b"), "/a");
  EXPECT_EQ(PathUtil::Parent("/a/b/"), "/a");
  EXPECT_EQ(PathUtil::Parent("/a"), "/");
  EXPECT_EQ(PathUtil::Parent("/"), "/");
  EXPECT_EQ(PathUtil::Join("/a", "b"), "/a/b");
  EXPECT_EQ(PathUtil::Join("/", "b"), "/b");
  // An empty path is refused with invalid_argument.
  EXPECT_THROW(PathUtil::FullPath(""), std::invalid_argument);
}

}  // namespace
}  // namespace Kest::Core::Storage
