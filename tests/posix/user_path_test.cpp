#include "windows/user_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "support/platform.h"
#include "support/temp_folder.h"
#include "windows/file_system.h"
#include "windows/system_error.h"

namespace Kest::Windows {
namespace {

std::string Read(const std::string& path) {
  auto bytes = Testing::ReadBytes(path);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// What a new login shell of that user finds as "kest".
std::string LoginShellFinds(const std::string& home, const std::string& shell = "bash") {
  std::string command = "env -i HOME=" + ShellQuote(home) + " PATH=/usr/bin:/bin " + shell +
                        " -lc 'command -v kest' 2>/dev/null";
  std::string found;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe)) found += buffer;
    pclose(pipe);
  }
  while (!found.empty() && found.back() == '\n') found.pop_back();
  return found;
}

class PosixUserPathTest : public ::testing::Test {
 protected:
  // A home folder whose name needs quoting, with an installed kest in it.
  void SetUp() override {
    FileSystem::CreateFolders(folder_);
    Testing::WriteBytes(program_, "#!/bin/sh\n");
    chmod(program_.c_str(), 0755);
  }

  Testing::TempFolder temp_;
  std::string home_ = temp_ / "home of o'brien $USER";
  Testing::ScopedEnvironment home_variable_{"HOME", home_};
  std::string folder_ = home_ + "/.local/lib/kest";
  std::string program_ = folder_ + "/kest";
  std::string profile_ = home_ + "/.profile";
};

TEST_F(PosixUserPathTest, ANewLoginShellFindsTheFolderUntilItIsRemoved) {
  ASSERT_EQ(LoginShellFinds(home_), "");
  UserPath path = UserPath::ForCurrentUser();
  EXPECT_FALSE(path.Contains(folder_));
  EXPECT_TRUE(path.Add(folder_));
  EXPECT_TRUE(path.Contains(folder_ + "/"));
  EXPECT_FALSE(path.Add(folder_));
  EXPECT_EQ(LoginShellFinds(home_), program_);
  EXPECT_EQ(LoginShellFinds(home_, "sh"), program_);

  EXPECT_TRUE(path.Remove(folder_));
  EXPECT_FALSE(path.Remove(folder_));
  EXPECT_EQ(LoginShellFinds(home_), "");
  // The profile held nothing but kest's block, so it went with it.
  EXPECT_FALSE(FileSystem::Exists(profile_));
}

TEST_F(PosixUserPathTest, TheUsersLinesStayAsTheyWereAroundTheBlock) {
  // A profile kept elsewhere behind a link, without a final line end.
  const std::string kept = temp_ / "dotfiles/profile";
  FileSystem::CreateFolders(temp_ / "dotfiles");
  Testing::WriteBytes(kept, "export A=1\n# >>> kest PATH stray marker\nexport B=2");
  ASSERT_EQ(symlink(kept.c_str(), profile_.c_str()), 0);

  UserPath path = UserPath::ForCurrentUser();
  EXPECT_TRUE(path.Add(folder_));
  EXPECT_TRUE(path.Add(temp_ / "other bin"));
  std::string with_block = Read(kept);
  EXPECT_EQ(
      with_block.rfind("export A=1\n# >>> kest PATH stray marker\nexport B=2\n# >>> kest PATH", 0),
      0u)
      << with_block;
  EXPECT_EQ(LoginShellFinds(home_), program_);

  EXPECT_TRUE(path.Remove(folder_));
  EXPECT_TRUE(path.Contains(temp_ / "other bin"));
  EXPECT_EQ(LoginShellFinds(home_), "");
  EXPECT_TRUE(path.Remove(temp_ / "other bin"));
  EXPECT_EQ(Read(kept), "export A=1\n# >>> kest PATH stray marker\nexport B=2\n");
  struct stat info {};
  ASSERT_EQ(lstat(profile_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST_F(PosixUserPathTest, EveryLoginProfileTheUserHasGetsTheBlock) {
  Testing::WriteBytes(home_ + "/.profile", "# mine\n");
  UserPath::ForCurrentUser().Add(folder_);
  // bash reads .bash_profile instead of .profile once it exists.
  Testing::WriteBytes(home_ + "/.bash_profile", "export C=3\n");
  UserPath path = UserPath::ForCurrentUser();
  EXPECT_FALSE(path.Contains(folder_));
  EXPECT_EQ(LoginShellFinds(home_), "");
  EXPECT_TRUE(path.Add(folder_));
  EXPECT_EQ(LoginShellFinds(home_), program_);
  EXPECT_TRUE(path.Remove(folder_));
  EXPECT_EQ(Read(home_ + "/.profile"), "# mine\n");
  EXPECT_EQ(Read(home_ + "/.bash_profile"), "export C=3\n");
}

TEST_F(PosixUserPathTest, AReadOnlyProfileIsRefusedAndLeftAlone) {
  Testing::WriteBytes(profile_, "export A=1\n");
  chmod(profile_.c_str(), 0444);
  UserPath path = UserPath::ForCurrentUser();
  EXPECT_THROW(path.Add(folder_), SystemError);
  EXPECT_EQ(Read(profile_), "export A=1\n");
}

}  // namespace
}  // namespace Kest::Windows
