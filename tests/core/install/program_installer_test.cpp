#include "core/install/program_installer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "base/errors.h"
#include "product_version.h"
#include "support/platform.h"
#include "support/temp_folder.h"
#include "windows/directory_listing.h"
#include "windows/environment.h"
#include "windows/file_operations.h"
#include "windows/file_system.h"
#include "windows/lock_file.h"
#include "windows/path_util.h"

namespace Kest::Core::Install {
namespace {

using Testing::TempFolder;
using Windows::FileSystem;
using Windows::PathUtil;

// The program's file name, used both in source folders and in the install folder.
const std::string kProgram = Windows::Environment::ProgramFileName;

// Stand-in programs are text files "version <text>"; anything else has none.
std::optional<std::string> FakeVersion(const std::string& path) {
  auto bytes = Testing::ReadBytes(path);
  std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Only content starting with "version " has a version; substr(8) drops those eight characters,
  // so "version 2.0/beta" reads as 2.0/beta.
  if (text.rfind("version ", 0) != 0) return std::nullopt;
  return text.substr(8);
}

std::string Read(const std::string& path) {
  auto bytes = Testing::ReadBytes(path);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void Write(const std::string& path, const std::string& text) {
  // Parent folders are made first so that nested paths such as plugins/extra.txt can be written.
  FileSystem::CreateFolders(PathUtil::Parent(path));
  Testing::WriteBytes(path, text);
}

// A relative path written with "/", in the platform's separators.
std::string Native(std::string relative) {
  std::replace(relative.begin(), relative.end(), '/', PathUtil::Separator);
  return relative;
}

// Every file below a folder, relative path -> content.
std::map<std::string, std::string> Tree(const std::string& folder) {
  std::map<std::string, std::string> files;
  // A missing folder gives an empty map rather than an error.
  if (!FileSystem::IsFolder(folder)) return files;
  for (const auto& entry : Windows::DirectoryListing::List(folder)) {
    std::string name = PathUtil::Name(entry.Path);
    // Folders appear as "name/" with empty content, so an empty folder still shows up; nested keys
    // are joined with "/" on every platform.
    if (entry.IsDirectory) {
      files[name + "/"] = "";
      for (const auto& [inner, text] : Tree(entry.Path)) files[name + "/" + inner] = text;
    } else {
      files[name] = Read(entry.Path);
    }
  }
  return files;
}

class ProgramInstallerTest : public ::testing::Test {
 protected:
  std::string Source(const std::string& version) const {
    // The version passes through SafeFolderName, so 2.0/beta names one folder instead of two.
    return temp_ / ("source-" + ProgramInstaller::SafeFolderName(version));
  }
  std::string Installed(const std::string& name = "") const {
    // An empty name stands for the install folder itself.
    return name.empty() ? install_ : PathUtil::Join(install_, Native(name));
  }

  // A source folder holding the program of that version and the companions named.
  std::string MakeSource(const std::string& version,
                         const std::vector<std::string>& companions = {}) {
    std::string folder = Source(version);
    Write(PathUtil::Join(folder, kProgram), "version " + version);
    for (const auto& name : companions)
      Write(PathUtil::Join(folder, name), name + " of " + version);
    return folder;
  }

  ProgramInstaller Installer(std::chrono::milliseconds lock_timeout = std::chrono::seconds(5)) {
    ProgramInstaller::Settings settings;
    settings.VersionReader = FakeVersion;
    settings.Clock = [] {
      using namespace std::chrono;
      // A fixed time, so UnknownVersion gives the same name on every run.
      return local_days{year{2024} / 3 / 5} + hours{7} + minutes{8} + seconds{9};
    };
    settings.InstallDirectory = install_;
    // Counts each time the installer reports that it is waiting for a running copy.
    settings.OnWaiting = [this] { ++waits_; };
    settings.LockTimeout = lock_timeout;
    return ProgramInstaller(settings);
  }

  TempFolder temp_;
  // Declared after temp_, so temp_ is already built when this initializer uses it.
  std::string install_ = temp_ / Native("Programs/Kest");
  int waits_ = 0;
};

TEST_F(ProgramInstallerTest, FirstInstallCopiesTheProgramAndLeavesForeignFilesAlone) {
  Write(Installed("notes.txt"), "mine");
  Write(Installed("README.txt"), "stale");
  auto source = MakeSource("1.0", {"LICENSE.txt", "README.txt"});

  InstallOutcome outcome = Installer().Install(source);

  // Installed, version 1.0, no previous version and no backup, then the files the install wrote:
  // README.txt is overwritten, while notes.txt is neither listed nor touched.
  InstallOutcome expected{true,
                          "1.0",
                          std::nullopt,
                          std::nullopt,
                          {Installed(kProgram), Installed("README.txt"), Installed("LICENSE.txt")}};
  EXPECT_EQ(outcome, expected) << outcome.ToString();
  EXPECT_EQ(Tree(install_),
            (std::map<std::string, std::string>{{kProgram, "version 1.0"},
                                                {"LICENSE.txt", "LICENSE.txt of 1.0"},
                                                {"README.txt", "README.txt of 1.0"},
                                                {"notes.txt", "mine"}}));
}

TEST_F(ProgramInstallerTest, SameVersionOrTheInstallFolderItselfIsSkippedWithoutTouchingAnything) {
  Installer().Install(MakeSource("1.0", {"README.txt"}));
  const auto before = Tree(temp_.Path());
  // Also tried as sources: the install folder, with and without a trailing separator, and, where
  // names ignore case, a spelling in other case.
  std::vector<std::string> sources = {Source("1.0"), install_, install_ + PathUtil::Separator};
  if (!PathUtil::CaseSensitiveNames) sources.push_back(temp_ / Native("PROGRAMS/kest"));
  for (const auto& source : sources) {
    InstallOutcome outcome = Installer().Install(source);
    InstallOutcome expected{
        false, "1.0", "1.0", std::nullopt, {Installed(kProgram), Installed("README.txt")}};
    EXPECT_EQ(outcome, expected) << source;
  }
  EXPECT_EQ(Tree(temp_.Path()), before);
  EXPECT_FALSE(FileSystem::Exists(PathUtil::Join(install_, "backups")));
}

TEST_F(ProgramInstallerTest, UpgradeBacksUpEveryInstalledEntryAndReplacesThem) {
  Installer().Install(MakeSource("1.0", {"README.txt", "CHANGES.txt"}));
  // A user file in the install folder, to show that the backup takes everything, not only the
  // program's files.
  Write(Installed("plugins/extra.txt"), "user's");

  InstallOutcome outcome = Installer().Install(MakeSource("2.0"));

  const std::string backup = PathUtil::Join(Installed("backups"), "1.0");
  EXPECT_EQ(outcome, (InstallOutcome{true, "2.0", "1.0", backup, {Installed(kProgram)}}));
  EXPECT_EQ(Tree(backup), (std::map<std::string, std::string>{{kProgram, "version 1.0"},
                                                              {"CHANGES.txt", "CHANGES.txt of 1.0"},
                                                              {"README.txt", "README.txt of 1.0"},
                                                              {"plugins/", ""},
                                                              {"plugins/extra.txt", "user's"}}));
  auto installed = Tree(install_);
  // Drops the backups folder and all its contents so that only what the upgrade left behind is
  // compared.
  installed.erase("backups/");
  std::erase_if(installed, [](const auto& item) { return item.first.rfind("backups/", 0) == 0; });
  EXPECT_EQ(installed, (std::map<std::string, std::string>{{kProgram, "version 2.0"}}));
}

TEST_F(ProgramInstallerTest, LeftoversOfAnInterruptedInstallAreClearedAndAnExistingBackupKept) {
  Installer().Install(MakeSource("1.0"));
  // Leftovers shaped like an interrupted run: a half-staged file and a partial backup.
  Write(Installed(".staging/kest-half"), "half");
  Write(Installed("backups/1.0.partial/half"), "half");
  InstallOutcome first = Installer().Install(MakeSource("2.0"));
  EXPECT_EQ(first.BackupDirectory, PathUtil::Join(Installed("backups"), "1.0"));

  // Back to 1.0, then up to 2.0 again: the backup of 1.0 exists already.
  Write(Installed("backups/1.0/marker"), "kept");
  Installer().Install(MakeSource("1.0"));
  InstallOutcome again = Installer().Install(MakeSource("2.0"));
  // backups/1.0 exists already, so it is kept as it is and no new backup is reported.
  EXPECT_EQ(again.BackupDirectory, std::nullopt);
  EXPECT_EQ(Read(Installed("backups/1.0/marker")), "kept");

  auto names = Tree(install_);
  EXPECT_FALSE(names.contains(".staging/"));
  EXPECT_FALSE(names.contains("backups/1.0.partial/"));
  EXPECT_EQ(names[kProgram], "version 2.0");
}

// A second install at once would share ".staging" and the ".partial"
// backup with the first: it refuses and leaves everything as it was.
TEST_F(ProgramInstallerTest, AnInstallAlreadyRunningMakesTheSecondRefuseWithoutTouchingAnything) {
  Installer().Install(MakeSource("1.0", {"README.txt"}));
  auto second = MakeSource("2.0");
  const auto before = Tree(install_);
  {
    // Holding the lock file as a running install would; the second install must fail with Restored
    // true.
    auto running = Windows::LockFile::TryAcquire(Installed(".install.lock"), "");
    ASSERT_TRUE(running);
    try {
      Installer().Install(second);
      FAIL() << "the second install went ahead";
    } catch (const InstallException& error) {
      EXPECT_TRUE(error.Restored());
      EXPECT_NE(std::string(error.what()).find("another kest install into"), std::string::npos)
          << error.what();
    }
    auto during = Tree(install_);
    // The held lock file itself shows up in the tree while held, so it is removed before
    // comparing.
    during.erase(".install.lock");
    EXPECT_EQ(during, before);
  }
  // Once the first is done, the lock is gone and the next install goes ahead.
  EXPECT_EQ(Installer().Install(second).Version, "2.0");
  EXPECT_FALSE(Tree(install_).contains(".install.lock"));
}

TEST_F(ProgramInstallerTest, VersionTextsNameTheirBackupFolders) {
  EXPECT_EQ(Installer().UnknownVersion(), "unknown-20240305-070809");
  // Each of the thirteen characters after "3" that a folder name may not hold becomes "_": 13
  // characters in, 13 out.
  EXPECT_EQ(ProgramInstaller::SafeFolderName("1/2:3*\"<>|?\\\t"), "1_2_3________");

  // A program without a version is named from the clock.
  Write(Installed(kProgram), "no version here");
  InstallOutcome outcome = Installer().Install(MakeSource("2.0/beta"));
  EXPECT_EQ(outcome.PreviousVersion, "unknown-20240305-070809");
  EXPECT_EQ(outcome.BackupDirectory,
            PathUtil::Join(Installed("backups"), "unknown-20240305-070809"));
  outcome = Installer().Install(MakeSource("3.0"));
  EXPECT_EQ(outcome.BackupDirectory, PathUtil::Join(Installed("backups"), "2.0_beta"));
}

TEST_F(ProgramInstallerTest, MissingProgramInTheSourceIsNotFound) {
  FileSystem::CreateFolders(Source("empty"));
  try {
    Installer().Install(Source("empty"));
    FAIL() << "no error";
  } catch (const NotFoundError& error) {
    EXPECT_EQ(std::string(error.what()), "no " + kProgram + " in " + Source("empty"));
    EXPECT_EQ(error.Path(), PathUtil::Join(Source("empty"), kProgram));
  }
  // Failing on the source happens before the install folder is even created.
  EXPECT_FALSE(FileSystem::Exists(install_));
}

TEST_F(ProgramInstallerTest, WaitsForARunningCopyAndGivesUpAtTheTimeOut) {
  FileSystem::CreateFolders(install_);
  Windows::FileOperations::Copy(Testing::TestProgramPath("kest_idle_probe"), Installed(kProgram),
                                false);
  const auto before = Tree(install_);
  {
    // The probe program runs from the install folder as the installed program and prints ready
    // once it is running.
    Testing::ChildProcess running(Installed(kProgram), {});
    ASSERT_EQ(running.ReadLine(), "ready");
    try {
      // A 700 ms timeout: the installer reports waiting once, then gives up and leaves the folder
      // as it was.
      Installer(std::chrono::milliseconds(700)).Install(MakeSource("2.0"));
      FAIL() << "no error";
    } catch (const InstallException& error) {
      EXPECT_EQ(std::string(error.what()),
                Installed(kProgram) + " is in use. Close other kest commands and try again.");
      EXPECT_TRUE(error.Restored());
    }
    EXPECT_EQ(waits_, 1);
    EXPECT_EQ(Tree(install_), before);
    // Lets the child end, so the next install can replace the program file.
    running.CloseInputAndWait();
  }
  EXPECT_TRUE(Installer().Install(MakeSource("2.0")).Installed);
  EXPECT_EQ(Read(Installed(kProgram)), "version 2.0");
}

TEST_F(ProgramInstallerTest, AFailedReplaceRestoresTheBackupAndSaysWhetherItCould) {
  Installer().Install(MakeSource("1.0", {"README.txt"}));
  {
    // The file cannot be removed, but its copy in place equals the backup.
    Testing::UndeletableFile held(Installed("README.txt"));
    // UndeletableFile cannot hold a file on every platform, so the test is skipped when it fails
    // to.
    if (!held.Held()) GTEST_SKIP() << "this platform would not hold the file (needs root on POSIX)";
    try {
      Installer().Install(MakeSource("2.0", {"README.txt", "LICENSE.txt"}));
      FAIL() << "no error";
    } catch (const InstallException& error) {
      EXPECT_TRUE(error.Restored());
      EXPECT_EQ(std::string(error.what()).rfind("install failed and kest 1.0 was restored: ", 0),
                0u)
          << error.what();
    }
  }
  auto installed = Tree(install_);
  std::erase_if(installed, [](const auto& item) { return item.first.rfind("backups/", 0) == 0; });
  EXPECT_EQ(installed, (std::map<std::string, std::string>{{kProgram, "version 1.0"},
                                                           {"README.txt", "README.txt of 1.0"}}));

  // A folder whose content cannot be put back leaves the restore incomplete.
  Windows::FileOperations::DeleteTree(Installed("backups"));
  Write(Installed("plugins/extra.txt"), "user's");
  // This time the held file is a user file in a subfolder, which blocks putting that folder's
  // content back, so Restored is false.
  Testing::UndeletableFile held(Installed("plugins/extra.txt"));
  ASSERT_TRUE(held.Held());
  try {
    Installer().Install(MakeSource("2.0"));
    FAIL() << "no error";
  } catch (const InstallException& error) {
    EXPECT_FALSE(error.Restored());
    EXPECT_EQ(std::string(error.what()).rfind("install failed: ", 0), 0u) << error.what();
  }
  // The staging folder is removed even when the install fails.
  EXPECT_FALSE(FileSystem::Exists(Installed(".staging")));
}

TEST(ProgramInstallerFiles, SameContentComparesBytes) {
  TempFolder temp;
  Write(temp / "a", std::string(20000, 'x'));
  Write(temp / "b", std::string(20000, 'x'));
  Write(temp / "c", std::string(19999, 'x') + "y");
  Write(temp / "d", std::string(19999, 'x'));
  // Equal bytes match; one differing last byte, one byte fewer, or a missing file all give false,
  // and the missing file raises no error.
  EXPECT_TRUE(ProgramInstaller::SameContent(temp / "a", temp / "b"));
  EXPECT_FALSE(ProgramInstaller::SameContent(temp / "a", temp / "c"));
  EXPECT_FALSE(ProgramInstaller::SameContent(temp / "a", temp / "d"));
  EXPECT_FALSE(ProgramInstaller::SameContent(temp / "a", temp / "missing"));
}

TEST(ProgramInstallerFiles, ReadFileVersionReadsTheBuiltProgramWithoutRunningIt) {
  // The path of the built program comes from the environment; without it the test is skipped.
  auto program = Windows::Environment::Variable("KEST_EXE");
  if (!program) GTEST_SKIP() << "KEST_EXE is not set";
  std::string stamped = KEST_PRODUCT_VERSION;
  // The stamped product version with everything from "+" on dropped.
  EXPECT_EQ(ProgramInstaller::ReadFileVersion(PathUtil::FullPath(*program)),
            stamped.substr(0, stamped.find('+')));
  TempFolder temp;
  Write(temp / "notes.txt", "version 1.0");
  // A plain text file, even one saying "version 1.0", has no file version; a missing file has none
  // either.
  EXPECT_EQ(ProgramInstaller::ReadFileVersion(temp / "notes.txt"), std::nullopt);
  EXPECT_EQ(ProgramInstaller::ReadFileVersion(temp / "missing"), std::nullopt);
}

}  // namespace
}  // namespace Kest::Core::Install
