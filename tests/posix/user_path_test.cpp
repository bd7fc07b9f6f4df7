#include "windows/user_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>

#include "base/errors.h"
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

// The shells as a new terminal or login starts them: each reads its own files.
const char* const kShells[] = {"bash -ic", "bash -lc", "sh -lc", "zsh -c"};

// What a new shell of that user finds as "kest".
std::string ShellFinds(const std::string& home, const std::string& shell,
                       const std::string& zdotdir = "") {
  std::string command = "env -i HOME=" + ShellQuote(home) +
                        (zdotdir.empty() ? "" : " ZDOTDIR=" + ShellQuote(zdotdir)) +
                        " PATH=/usr/bin:/bin " + shell +
                        " 'command -v kest' 2>/dev/null </dev/null";
  std::string found;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, pipe)) found += buffer;
    pclose(pipe);
  }
  while (!found.empty() && found.back() == '\n') found.pop_back();
  return found;
}

// Every file in the home folder (not below it) with its bytes.
std::map<std::string, std::string> Files(const std::string& home) {
  std::map<std::string, std::string> files;
  for (const char* name :
       {".profile", ".bashrc", ".bash_profile", ".bash_login", ".zshenv", ".zprofile"}) {
    const std::string path = home + "/" + name;
    if (Testing::Exists(path)) files[name] = Read(path);
  }
  return files;
}

// What a path is, as lstat sees it, with a file's bytes and mode.
std::string Shape(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return "nothing";
  if (S_ISDIR(info.st_mode)) return "a folder";
  if (S_ISLNK(info.st_mode)) {
    char target[4096];
    ssize_t size = readlink(path.c_str(), target, sizeof target);
    return "a link to " + std::string(target, size < 0 ? 0 : static_cast<size_t>(size));
  }
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  return std::string("a file ") + mode + ": " + Read(path);
}

class PosixUserPathTest : public ::testing::Test {
 protected:
  // A home folder whose name needs quoting, with an installed kest in it.
  void SetUp() override { MakeHome(temp_ / "home of o'brien $USER"); }

  void MakeHome(const std::string& home) {
    home_ = home;
    home_variable_.reset();  // restores HOME first, so the new value is the one that stays
    home_variable_ = std::make_unique<Testing::ScopedEnvironment>("HOME", home_);
    folder_ = home_ + "/.local/lib/kest";
    program_ = folder_ + "/kest";
    profile_ = home_ + "/.profile";
    FileSystem::CreateFolders(folder_);
    Testing::WriteBytes(program_, "#!/bin/sh\n");
    chmod(program_.c_str(), 0755);
  }

  Testing::TempFolder temp_;
  Testing::ScopedEnvironment zdotdir_{"ZDOTDIR", std::nullopt};
  std::unique_ptr<Testing::ScopedEnvironment> home_variable_;
  std::string home_, folder_, program_, profile_;
};

// Every shell finds the folder after Add and none after Remove, whichever
// start-up files the user has; the user's files come back byte for byte
// and files the user had are never deleted, empty ones included.
TEST_F(PosixUserPathTest, EveryShellFindsTheFolderUntilItIsRemoved) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    bool zdotdir = false;
  };
  const Case cases[] = {
      {"a new user", {}},
      {"empty files of the user's own",
       {{".profile", ""}, {".bash_profile", ""}, {".zprofile", ""}, {".bashrc", ""}}},
      {"no final line end, CR LF, a stray marker",
       {{".profile", "export EDITOR=vi"},
        {".bashrc", "alias l=ls\r\n# >>> kest PATH (kest install adds this\r\n"},
        {".bash_login", "# mine\n"}}},
      {"zsh with a folder of its own", {{".profile", "# mine\n"}}, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeHome(temp_ / ("home " + std::to_string(++n) + " o'brien $USER"));
    const std::string zdotdir = c.zdotdir ? home_ + "/zsh" : "";
    std::unique_ptr<Testing::ScopedEnvironment> zdotdir_variable;
    if (c.zdotdir) {
      FileSystem::CreateFolders(zdotdir);
      zdotdir_variable = std::make_unique<Testing::ScopedEnvironment>("ZDOTDIR", zdotdir);
    }
    for (const auto& [name, text] : c.files) Testing::WriteBytes(home_ + "/" + name, text);
    const auto before = Files(home_);
    for (const char* shell : kShells) ASSERT_EQ(ShellFinds(home_, shell, zdotdir), "") << shell;

    UserPath path = UserPath::ForCurrentUser();
    EXPECT_TRUE(path.Add(folder_));
    EXPECT_FALSE(UserPath::ForCurrentUser().Add(folder_ + "/"));
    EXPECT_TRUE(UserPath::ForCurrentUser().Contains(folder_));
    for (const char* shell : kShells)
      EXPECT_EQ(ShellFinds(home_, shell, zdotdir), program_) << shell;

    EXPECT_TRUE(UserPath::ForCurrentUser().Remove(folder_));
    EXPECT_FALSE(UserPath::ForCurrentUser().Remove(folder_));
    for (const char* shell : kShells) EXPECT_EQ(ShellFinds(home_, shell, zdotdir), "") << shell;
    auto after = Files(home_);
    // The files kest made stay, empty: it cannot tell them from the user's.
    for (const char* made : {".profile", ".bashrc", ".zshenv"}) {
      if (!before.contains(made) && after[made].empty()) after.erase(made);
    }
    if (c.zdotdir) {
      EXPECT_EQ(Read(zdotdir + "/.zshenv"), "");
    }
    EXPECT_EQ(after, before);
  }
}

TEST_F(PosixUserPathTest, AFolderWithALineBreakIsFoundAgainAndRemoved) {
  MakeHome(temp_ / "line\nbreak");
  Testing::WriteBytes(profile_, "# mine\n");
  EXPECT_TRUE(UserPath::ForCurrentUser().Add(folder_));
  EXPECT_TRUE(UserPath::ForCurrentUser().Contains(folder_));
  EXPECT_FALSE(UserPath::ForCurrentUser().Add(folder_));
  EXPECT_EQ(ShellFinds(home_, "sh -lc"), program_);
  EXPECT_TRUE(UserPath::ForCurrentUser().Remove(folder_));
  EXPECT_EQ(Read(profile_), "# mine\n");
}

TEST_F(PosixUserPathTest, EveryCopyOfTheBlockGoes) {
  Testing::WriteBytes(profile_, "# mine\n");
  UserPath::ForCurrentUser().Add(folder_);
  const std::string with_block = Read(profile_);
  // A profile put together from two copies of one that had the block.
  Testing::WriteBytes(profile_, with_block + "# more\n" + with_block.substr(7));
  EXPECT_TRUE(UserPath::ForCurrentUser().Remove(folder_));
  EXPECT_EQ(Read(profile_), "# mine\n# more\n");
  EXPECT_EQ(ShellFinds(home_, "sh -lc"), "");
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
  EXPECT_EQ(ShellFinds(home_, "bash -lc"), program_);

  EXPECT_TRUE(path.Remove(folder_));
  EXPECT_TRUE(path.Contains(temp_ / "other bin"));
  EXPECT_EQ(ShellFinds(home_, "bash -lc"), "");
  EXPECT_TRUE(path.Remove(temp_ / "other bin"));
  EXPECT_EQ(Read(kept), "export A=1\n# >>> kest PATH stray marker\nexport B=2");
  struct stat info {};
  ASSERT_EQ(lstat(profile_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST_F(PosixUserPathTest, AFileThatAppearsLaterGetsTheBlockToo) {
  Testing::WriteBytes(profile_, "# mine\n");
  UserPath::ForCurrentUser().Add(folder_);
  // bash reads .bash_profile instead of .profile once it exists.
  Testing::WriteBytes(home_ + "/.bash_profile", "export C=3\n");
  UserPath path = UserPath::ForCurrentUser();
  EXPECT_FALSE(path.Contains(folder_));
  EXPECT_EQ(ShellFinds(home_, "bash -lc"), "");
  EXPECT_TRUE(path.Add(folder_));
  EXPECT_EQ(ShellFinds(home_, "bash -lc"), program_);
  EXPECT_TRUE(path.Remove(folder_));
  EXPECT_EQ(Read(profile_), "# mine\n");
  EXPECT_EQ(Read(home_ + "/.bash_profile"), "export C=3\n");
}

// The temporary file beside a profile has a name of its own, so what
// another kest left or is writing there never stands in the way.
TEST_F(PosixUserPathTest, AnotherWritersTemporaryFileIsNoObstacle) {
  FileSystem::CreateFolders(profile_ + ".kest-new");
  EXPECT_TRUE(UserPath::ForCurrentUser().Add(folder_));
  EXPECT_EQ(ShellFinds(home_, "sh -lc"), program_);
}

TEST_F(PosixUserPathTest, AReadOnlyProfileIsRefusedAndLeftAlone) {
  Testing::WriteBytes(profile_, "export A=1\n");
  chmod(profile_.c_str(), 0444);
  UserPath path = UserPath::ForCurrentUser();
  EXPECT_THROW(path.Add(folder_), SystemError);
  EXPECT_EQ(Read(profile_), "export A=1\n");
}

// A profile file that cannot be read or written keeps no other file from
// its change and is left as it was; the failure names it and why, so that
// a second run finishes the job once it is fixed.
TEST_F(PosixUserPathTest, AFileThatCannotBeChangedKeepsNoOtherFromItsChange) {
  using Make = std::function<void()>;
  struct Case {
    const char* name;
    const char* file;  // the odd one, below the home folder
    Make make;
    std::string add_failure, remove_failure;  // "" for none; "~" stands for the home folder
    std::vector<std::string> finding_after_add, finding_after_remove;
  };
  const Make read_only_bashrc = [this] {
    Testing::WriteBytes(home_ + "/.bashrc", "alias l=ls\n");
    chmod((home_ + "/.bashrc").c_str(), 0444);
  };
  const Make folder_at_profile = [this] { FileSystem::CreateFolders(profile_); };
  const Case cases[] = {
      {"a read-only ~/.bashrc",
       ".bashrc",
       read_only_bashrc,
       "cannot write ~/.bashrc: permission denied",
       "",
       {"bash -lc", "sh -lc", "zsh -c"},
       {}},
      {"a folder at ~/.profile",
       ".profile",
       folder_at_profile,
       "cannot read ~/.profile: is a directory",
       "cannot read ~/.profile: is a directory",
       {"bash -ic", "zsh -c"},
       {}},
      {"both at once",
       ".profile",
       [&] {
         folder_at_profile();
         read_only_bashrc();
       },
       "cannot read ~/.profile: is a directory; cannot write ~/.bashrc: permission denied",
       "cannot read ~/.profile: is a directory",
       {"zsh -c"},
       {}},
      {"a read-only ~/.bashrc that holds the block",
       ".bashrc",
       [this] {
         UserPath::ForCurrentUser().Add(folder_);
         chmod((home_ + "/.bashrc").c_str(), 0444);
       },
       "",
       "cannot write ~/.bashrc: permission denied",
       {"bash -ic", "bash -lc", "sh -lc", "zsh -c"},
       {"bash -ic"}},
      {"a link that leads round in a circle at ~/.profile",
       ".profile",
       [this] { ASSERT_EQ(symlink(".profile", profile_.c_str()), 0); },
       "cannot read ~/.profile: too many levels of symbolic links",
       "cannot read ~/.profile: too many levels of symbolic links",
       {"bash -ic", "zsh -c"},
       {}},
      {"a link at ~/.profile into a folder that does not exist",
       ".profile",
       [this] { ASSERT_EQ(symlink("dotfiles/profile", profile_.c_str()), 0); },
       "cannot write ~/.profile (a link to ~/dotfiles/profile): no such file or directory",
       "",
       {"bash -ic", "zsh -c"},
       {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeHome(temp_ / ("odd " + std::to_string(++n)));
    auto in_home = [&](std::string text) {
      for (size_t at; (at = text.find('~')) != std::string::npos;) text.replace(at, 1, home_);
      return text;
    };
    auto failure_of = [](const std::function<void()>& step) -> std::string {
      try {
        step();
      } catch (const SystemError& error) {
        return error.what();
      }
      return "";
    };
    c.make();
    const std::string odd = home_ + "/" + c.file;
    const std::string shape = Shape(odd);

    EXPECT_EQ(failure_of([&] { UserPath::ForCurrentUser().Add(folder_); }), in_home(c.add_failure));
    EXPECT_EQ(Shape(odd), shape);
    for (const char* shell : kShells) {
      const bool finds = std::find(c.finding_after_add.begin(), c.finding_after_add.end(), shell) !=
                         c.finding_after_add.end();
      EXPECT_EQ(ShellFinds(home_, shell), finds ? program_ : "") << shell;
    }

    EXPECT_EQ(failure_of([&] { UserPath::ForCurrentUser().Remove(folder_); }),
              in_home(c.remove_failure));
    EXPECT_EQ(Shape(odd), shape);
    for (const char* shell : kShells) {
      const bool finds = std::find(c.finding_after_remove.begin(), c.finding_after_remove.end(),
                                   shell) != c.finding_after_remove.end();
      EXPECT_EQ(ShellFinds(home_, shell), finds ? program_ : "") << shell;
    }
  }
}

// A link is the user's word on where the file lives: a dangling one is
// written through, as a shell's ">>" would, and stays a link.
TEST_F(PosixUserPathTest, ADanglingLinkIsWrittenThroughAndStaysALink) {
  // A dotfile store reached through a link: the ".." in the profile's link
  // goes where the system takes it, not where it leads lexically.
  const std::string store = temp_ / "store";
  FileSystem::CreateFolders(store + "/links");
  FileSystem::CreateFolders(store + "/dotfiles");
  FileSystem::CreateFolders(home_ + "/dotfiles");
  ASSERT_EQ(symlink((store + "/links").c_str(), (home_ + "/links").c_str()), 0);
  ASSERT_EQ(symlink("links/../dotfiles/profile", profile_.c_str()), 0);

  EXPECT_TRUE(UserPath::ForCurrentUser().Add(folder_));
  EXPECT_EQ(Shape(profile_), "a link to links/../dotfiles/profile");
  EXPECT_NE(Read(store + "/dotfiles/profile"), "");
  EXPECT_FALSE(Testing::Exists(home_ + "/dotfiles/profile"));
  EXPECT_EQ(ShellFinds(home_, "sh -lc"), program_);

  EXPECT_TRUE(UserPath::ForCurrentUser().Remove(folder_));
  EXPECT_EQ(Shape(profile_), "a link to links/../dotfiles/profile");
  EXPECT_EQ(Shape(store + "/dotfiles/profile"), "a file 0644: ");
  EXPECT_EQ(ShellFinds(home_, "sh -lc"), "");
}

// zsh reads ~/.zshenv unless it starts with ZDOTDIR set, and then
// $ZDOTDIR/.zshenv instead; ~/.zshenv commonly sets ZDOTDIR for the files
// read after it. A new terminal's zsh finds the folder either way, and
// Remove takes every block away whether ZDOTDIR is set or not.
TEST_F(PosixUserPathTest, ZshFindsTheFolderWhereverZdotdirPointsIt) {
  struct Case {
    const char* name;
    bool set_at_add, set_at_remove;
  };
  const Case cases[] = {
      {"set in both", true, true},
      {"set only at remove", false, true},
      {"set only at add", true, false},
  };
  const std::string mine = "export ZDOTDIR=\"$HOME/.config/zsh\"\n";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeHome(temp_ / ("zsh " + std::to_string(++n)));
    const std::string zdotdir = home_ + "/.config/zsh";
    FileSystem::CreateFolders(zdotdir);
    Testing::WriteBytes(home_ + "/.zshenv", mine);
    Testing::WriteBytes(zdotdir + "/.zshrc", "# mine\n");
    auto zdotdir_at = [&](bool set) {
      return std::make_unique<Testing::ScopedEnvironment>(
          "ZDOTDIR", set ? std::optional<std::string>(zdotdir) : std::nullopt);
    };
    {
      auto variable = zdotdir_at(c.set_at_add);
      EXPECT_TRUE(UserPath::ForCurrentUser().Add(folder_));
    }
    EXPECT_EQ(ShellFinds(home_, "zsh -ic"), program_);
    if (c.set_at_add) {
      EXPECT_EQ(ShellFinds(home_, "zsh -ic", zdotdir), program_);
    }
    {
      auto variable = zdotdir_at(c.set_at_remove);
      EXPECT_TRUE(UserPath::ForCurrentUser().Remove(folder_));
      EXPECT_FALSE(UserPath::ForCurrentUser().Remove(folder_));
    }
    EXPECT_EQ(ShellFinds(home_, "zsh -ic"), "");
    EXPECT_EQ(ShellFinds(home_, "zsh -ic", zdotdir), "");
    EXPECT_EQ(Read(home_ + "/.zshenv"), mine);
    EXPECT_EQ(Read(zdotdir + "/.zshrc"), "# mine\n");
    if (Testing::Exists(zdotdir + "/.zshenv")) {
      EXPECT_EQ(Read(zdotdir + "/.zshenv"), "");
    }
  }
}

// The record in the folder names the files an Add wrote; Remove reads it
// with care, as it decides which files change: only a regular file of
// bounded size, only its lines that are absolute paths. A record it cannot
// read is named, and every other file is cleaned all the same.
TEST_F(PosixUserPathTest, TheRecordIsReadWithCare) {
  std::string record;  // in each case's home
  struct Case {
    const char* name;
    std::function<void(const std::string& elsewhere)> make;
    std::string failure;  // why the record cannot be read; "" for none
    bool elsewhere_cleaned;
  };
  const Case cases[] = {
      {"lines of every kind",
       [&](const std::string& elsewhere) {
         Testing::WriteBytes(record, "relative/.zshenv\n\n  " + elsewhere + "\n" + elsewhere);
       },
       "", true},
      {"a FIFO", [&](const std::string&) { ASSERT_EQ(mkfifo(record.c_str(), 0600), 0); },
       "is not a regular file", false},
      {"a folder", [&](const std::string&) { FileSystem::CreateFolders(record); }, "is a directory",
       false},
      {"too large",
       [&](const std::string& elsewhere) {
         Testing::WriteBytes(record, elsewhere + "\n" + std::string(64 * 1024, '\n'));
       },
       "file too large", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeHome(temp_ / ("record " + std::to_string(++n)));
    record = folder_ + "/" + std::string(UserPath::RecordName);
    const std::string elsewhere = home_ + "/zsh/.zshenv";
    FileSystem::CreateFolders(home_ + "/zsh");
    {
      Testing::ScopedEnvironment zdotdir("ZDOTDIR", home_ + "/zsh");
      ASSERT_TRUE(UserPath::ForCurrentUser().Add(folder_));
    }
    ASSERT_EQ(Read(record), home_ + "/.profile\n" + home_ + "/.bashrc\n" + home_ + "/.zshenv\n" +
                                elsewhere + "\n");
    unlink(record.c_str());
    c.make(elsewhere);
    std::string failure;
    try {
      EXPECT_TRUE(UserPath::ForCurrentUser().Remove(folder_));
    } catch (const SystemError& error) {
      failure = error.what();
    }
    EXPECT_EQ(failure, c.failure.empty() ? "" : "cannot read " + record + ": " + c.failure);
    EXPECT_EQ(Read(profile_), "");
    EXPECT_EQ(Read(elsewhere) == "", c.elsewhere_cleaned);
  }
}

// The separator between PATH's entries cannot be part of one.
TEST_F(PosixUserPathTest, AFolderThatHoldsTheSeparatorIsRefused) {
  EXPECT_FALSE(UserPath::CanHold("/home/a:b/.local/lib/kest"));
  EXPECT_TRUE(UserPath::CanHold(folder_));
  EXPECT_THROW(UserPath::ForCurrentUser().Add("/home/a:b/.local/lib/kest"),
               Core::InvalidOperationError);
  EXPECT_FALSE(Testing::Exists(profile_));
}

}  // namespace
}  // namespace Kest::Windows
