// Volumes of this machine, seen through the mount table.

#include "windows/volume_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "posix/mount_table.h"
#include "windows/usn_journal.h"

namespace Kest::Windows {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder under the temporary directory, created with mkdtemp so parallel
// runs do not collide.
class VolumeInfoPosix : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kest-volume-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Made canonical so a temporary directory that is itself reached through a link does not make
    // later path comparisons depend on that link.
    folder_ = fs::canonical(pattern);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Reads the live mount table. An unreadable table counts as "not mounted", so callers skip
  // rather than fail.
  bool IsMountPoint(const std::string& path) {
    auto mounts = Posix::MountTable::ReadCurrent();
    if (!mounts) return false;
    for (const auto& entry : *mounts) {
      if (entry.MountPoint == path) return true;
    }
    return false;
  }

  fs::path folder_;
};

TEST_F(VolumeInfoPosix, TheRootIsItsOwnMountPoint) {
  VolumeInfo root = VolumeInfo::ForPath("/");
  EXPECT_EQ(root.MountPoint, "/");
  EXPECT_FALSE(root.GuidPath.empty());
  EXPECT_FALSE(root.FileSystem.empty());
  EXPECT_FALSE(root.SupportsUsnJournal());
  // Built twice and compared, so any identity taken from the mount must not change between calls.
  EXPECT_EQ(VolumeInfo::ForPath("/"), root);  // stable from call to call
}

TEST_F(VolumeInfoPosix, AnotherFileSystemIsAnotherVolumeAlsoThroughALink) {
  if (!IsMountPoint("/proc")) GTEST_SKIP() << "/proc is not mounted here";
  VolumeInfo proc = VolumeInfo::ForPath("/proc/self");
  // The mount point is reported with a trailing slash.
  EXPECT_EQ(proc.MountPoint, "/proc/");
  EXPECT_EQ(proc.FileSystem, "proc");
  EXPECT_NE(proc.GuidPath, VolumeInfo::ForPath("/").GuidPath);
  // The volume is where the entries live, not where a link to them was made.
  fs::create_directory_symlink("/proc", folder_ / "link");
  // The link lives on the root volume, but it must resolve to the volume of /proc.
  EXPECT_EQ(VolumeInfo::ForPath((folder_ / "link").string()), VolumeInfo::ForPath("/proc"));
}

TEST(UsnJournalPosix, ThereIsNoJournal) {
  // Both the position query and the reader report that no journal exists.
  EXPECT_EQ(UsnJournal::QueryPosition("/"), std::nullopt);
  UsnJournalReader::OpenResult open = UsnJournalReader::TryOpen("/");
  ASSERT_TRUE(std::holds_alternative<std::string>(open));
  EXPECT_EQ(std::get<std::string>(open), "this system has no USN Journal");
}

}  // namespace
}  // namespace Kest::Windows
