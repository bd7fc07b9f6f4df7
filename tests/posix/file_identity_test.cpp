// What the shared contract test leaves to POSIX: how the id is made, and a
// descriptor that is no file.

#include "windows/file_identity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "support/temp_folder.h"
#include "windows/system_error.h"

namespace Kest::Windows {
namespace {

TEST(FileIdentityPosixTest, IdentityIsInodeAndDevice) {
  Testing::TempFolder temp;
  std::string path = temp / "a.txt";
  Testing::WriteBytes(path, "x");
  struct stat info {};
  ASSERT_EQ(lstat(path.c_str(), &info), 0);
  EXPECT_EQ(FileIdentity::OfPath(path), FileId(info.st_ino, info.st_dev));
}

TEST(FileIdentityPosixTest, BadHandleIsASystemError) {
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
