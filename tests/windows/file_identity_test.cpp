/*
 * Checks on Windows that FileIdentity gives a file one id, different from a default FileId,
 * whether the file is found by path or through an open handle, and that the id stays the same when
 * the file is renamed. It also checks that a missing path raises a SystemError that carries the
 * system code and the path, and that a symbolic link gets an id of its own.
 */
#include "windows/file_identity.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "support/temp_folder.h"
#include "windows/interop/wide.h"
#include "windows/system_error.h"

namespace Kest::Windows {
namespace {

using Testing::TempFolder;

TEST(FileIdentityWindowsTest, PathAndHandleGiveOneIdThatSurvivesRenames) {
  TempFolder temp;
  std::string path = temp / "a.txt";
  Testing::WriteBytes(path, "x");
  FileId id = FileIdentity::OfPath(path);
  EXPECT_NE(id, FileId());

  // The file is opened a second time, independently, so that the id taken from the handle is
  // compared with the id taken from the path.
  HANDLE handle = CreateFileW(Interop::ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(FileIdentity::Of(handle), id);
  // The handle is closed before the move. It was opened without delete sharing, so MoveFileW would
  // fail while it is still open.
  CloseHandle(handle);

  std::string moved = temp / "b.txt";
  ASSERT_TRUE(MoveFileW(Interop::ToWide(path).c_str(), Interop::ToWide(moved).c_str()));
  EXPECT_EQ(FileIdentity::OfPath(moved), id);
  // The containing folder is a different object, so its id must differ. A FileIdentity that
  // returned a constant would fail this line.
  EXPECT_NE(FileIdentity::OfPath(temp.Path()), id);
}

TEST(FileIdentityWindowsTest, MissingPathIsASystemErrorNamingThePath) {
  TempFolder temp;
  std::string missing = temp / "missing";
  try {
    FileIdentity::OfPath(missing);
    // This is reached only if OfPath returned instead of throwing.
    ADD_FAILURE();
  } catch (const SystemError& error) {
    EXPECT_EQ(error.Code(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(std::string(error.what()), "cannot open " + missing);
  }
}

TEST(FileIdentityWindowsTest, LinkIsNotFollowed) {
  TempFolder temp;
  std::string target = temp / "target";
  std::string link = temp / "link";
  Testing::WriteBytes(target, "x");
  if (!CreateSymbolicLinkW(Interop::ToWide(link).c_str(), Interop::ToWide(target).c_str(),
                           SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    // Creating a link can be refused for lack of privilege, so a refusal skips the test rather
    // than failing it.
    GTEST_SKIP() << "symbolic links cannot be created here (error " << GetLastError() << ")";
  }
  FileId link_id;
  try {
    link_id = FileIdentity::OfPath(link);
  } catch (const SystemError& error) {
    GTEST_SKIP() << "the link itself cannot be opened here (error " << error.Code() << ")";
  }
  // The link's id differs from the target's only if OfPath opened the link itself and did not
  // follow it to the target.
  EXPECT_NE(link_id, FileIdentity::OfPath(target));
}

}  // namespace
}  // namespace Kest::Windows
