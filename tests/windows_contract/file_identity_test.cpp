/*
 * Checks FileIdentity against real files in a temporary folder. The id from a path and from an
 * open handle agree, and it stays the same after a rename, while the folder gets a different id. A
 * missing path raises a not-found SystemError naming it. A symbolic link is identified as itself,
 * not through its target.
 */
#include "windows/file_identity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/text/path_text.h"
#include "support/platform.h"
#include "support/temp_folder.h"
#include "windows/shared_read_file.h"
#include "windows/system_error.h"

namespace Kest::Windows {
namespace {

using Testing::TempFolder;

TEST(FileIdentityTest, PathAndHandleGiveOneIdThatSurvivesRenames) {
  TempFolder temp;
  std::string path = temp / "a.txt";
  Testing::WriteBytes(path, "x");
  FileId id = FileIdentity::OfPath(path);
  EXPECT_NE(id, FileId());
  {
    SharedReadFile file(path);
    // The handle is closed at the end of this block, before the file is renamed.
    EXPECT_EQ(FileIdentity::Of(file.Handle()), id);
  }
  std::string moved = temp / "b.txt";
  std::filesystem::rename(Core::Text::ToPath(path), Core::Text::ToPath(moved));
  EXPECT_EQ(FileIdentity::OfPath(moved), id);
  EXPECT_NE(FileIdentity::OfPath(temp.Path()), id);
}

TEST(FileIdentityTest, MissingPathIsASystemErrorNamingThePath) {
  TempFolder temp;
  std::string missing = temp / "missing";
  try {
    FileIdentity::OfPath(missing);
    ADD_FAILURE();
  } catch (const SystemError& error) {
    EXPECT_TRUE(error.IsNotFound()) << error.Code();
    EXPECT_EQ(std::string(error.what()), "cannot open " + missing);
  }
}

TEST(FileIdentityTest, LinkIsNotFollowed) {
  TempFolder temp;
  std::string target = temp / "target";
  std::string link = temp / "link";
  Testing::WriteBytes(target, "x");
  // Making a symbolic link can need rights the test run lacks, so the test skips rather than
  // fails.
  if (!Testing::MakeFileLink(target, link)) GTEST_SKIP() << "symbolic links cannot be made here";
  FileId link_id;
  try {
    link_id = FileIdentity::OfPath(link);
  } catch (const SystemError& error) {
    // Windows may refuse to open the link itself; POSIX never does.
    if (std::string(KEST_TEST_LANE) == "linux") throw;
    GTEST_SKIP() << "the link itself cannot be opened here (error " << error.Code() << ")";
  }
  // The link's own id differs from the target's, showing that OfPath did not follow the link.
  EXPECT_NE(link_id, FileIdentity::OfPath(target));
}

}  // namespace
}  // namespace Kest::Windows
