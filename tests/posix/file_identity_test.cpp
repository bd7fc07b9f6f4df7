#include "windows/file_identity.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "support/temp_folder.h"
#include "windows/system_error.h"

namespace Kest::Windows {
namespace {

using Testing::TempFolder;

TEST(FileIdentityPosixTest, IdentityIsInodeAndDeviceAndSurvivesRenames) {
  TempFolder temp;
  std::string path = temp / "a.txt";
  Testing::WriteBytes(path, "x");
  struct stat info {};
  ASSERT_EQ(lstat(path.c_str(), &info), 0);
  FileId id = FileIdentity::OfPath(path);
  EXPECT_EQ(id, FileId(info.st_ino, info.st_dev));

  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(FileIdentity::Of(fd), id);
  close(fd);

  std::string moved = temp / "b.txt";
  ASSERT_EQ(std::rename(path.c_str(), moved.c_str()), 0);
  EXPECT_EQ(FileIdentity::OfPath(moved), id);
  EXPECT_NE(FileIdentity::OfPath(temp.Path()), id);
}

TEST(FileIdentityPosixTest, LinkIsNotFollowed) {
  TempFolder temp;
  std::string target = temp / "target";
  std::string link = temp / "link";
  Testing::WriteBytes(target, "x");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_NE(FileIdentity::OfPath(link), FileIdentity::OfPath(target));
}

TEST(FileIdentityPosixTest, MissingPathAndBadHandleAreSystemErrors) {
  TempFolder temp;
  std::string missing = temp / "missing";
  try {
    FileIdentity::OfPath(missing);
    ADD_FAILURE();
  } catch (const SystemError& error) {
    EXPECT_EQ(error.Code(), ENOENT);
    EXPECT_EQ(std::string(error.what()), "cannot open " + missing);
  }
  try {
    FileIdentity::Of(-1);
    ADD_FAILURE();
  } catch (const SystemError& error) {
    EXPECT_EQ(error.Code(), EBADF);
    EXPECT_EQ(std::string(error.what()), "bad file descriptor");
  }
}

}  // namespace
}  // namespace Kest::Windows
