/*
 * Checks VolumeInfo: which file system names allow a USN journal, how equality and the text form
 * behave, and how ForPath maps a path to the volume holding it. The last test works on a real
 * temporary folder and checks that ForPath gives one answer for the folder, its mount point,
 * existing and missing paths under it, and a relative path.
 */
#include "windows/volume_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/text/path_text.h"
#include "support/temp_folder.h"
#include "windows/path_util.h"

namespace Kest::Windows {
namespace {

TEST(VolumeInfo, SupportsUsnJournalOnNtfsAndRefsInAnyCase) {
  struct Case {
    const char* file_system;
    bool supported;
  };
  const Case cases[] = {{"NTFS", true},  {"ntfs", true},   {"REFS", true},
                        {"ReFS", true},  {"FAT32", false}, {"exFAT", false},
                        {"ext4", false}, {"", false},      {"NTFS2", false}};
  // Matching ignores case but must be exact: "NTFS2" and the empty name are both refused.
  for (const Case& c : cases) {
    EXPECT_EQ((VolumeInfo{"C:\\", "g", c.file_system}.SupportsUsnJournal()), c.supported)
        << c.file_system;
  }
}

TEST(VolumeInfo, EqualityIsOrdinalAndTheTextNamesEveryField) {
  VolumeInfo volume{"C:\\", "\\\\?\\Volume{abc}\\", "NTFS"};
  EXPECT_EQ(volume, (VolumeInfo{"C:\\", "\\\\?\\Volume{abc}\\", "NTFS"}));
  // Equality is case-sensitive in every field, so a lowercase drive letter or an uppercase volume
  // GUID makes the values differ.
  EXPECT_NE(volume, (VolumeInfo{"c:\\", "\\\\?\\Volume{abc}\\", "NTFS"}));
  EXPECT_NE(volume, (VolumeInfo{"C:\\", "\\\\?\\Volume{ABC}\\", "NTFS"}));
  // SupportsUsnJournal is not a stored field, yet it appears in the text, derived from FileSystem.
  EXPECT_EQ(volume.ToString(),
            "VolumeInfo { MountPoint = C:\\, GuidPath = \\\\?\\Volume{abc}\\, FileSystem = NTFS, "
            "SupportsUsnJournal = True }");
}

TEST(VolumeInfo, EveryPathInsideAVolumeGivesItsMountPoint) {
  Testing::TempFolder temp;
  // Through any link, to the folder itself: the volume is where it lives.
  const std::string folder =
      Core::Text::PathText(std::filesystem::canonical(Core::Text::ToPath(temp.Path())));
  const VolumeInfo volume = VolumeInfo::ForPath(folder);
  EXPECT_TRUE(volume.MountPoint.ends_with(PathUtil::Separator)) << volume.ToString();
  // The separator is appended so a mount point ending in one is still a prefix when the folder is
  // exactly the volume root.
  EXPECT_TRUE((folder + PathUtil::Separator).starts_with(volume.MountPoint)) << volume.ToString();
  EXPECT_FALSE(volume.GuidPath.empty());
  EXPECT_FALSE(volume.FileSystem.empty());
  // A mount point is its own, and nothing is cached: the same answer again.
  EXPECT_EQ(VolumeInfo::ForPath(volume.MountPoint), volume);
  // Inside the folder, missing or not, the volume is the same.
  const std::string inner = PathUtil::Join(folder, "inner");
  std::filesystem::create_directory(Core::Text::ToPath(inner));
  EXPECT_EQ(VolumeInfo::ForPath(inner), volume);
  // Neither "missing" nor "deeper" exists, so ForPath does not need the path to be on disk.
  EXPECT_EQ(VolumeInfo::ForPath(PathUtil::Join(PathUtil::Join(folder, "missing"), "deeper")),
            volume);
  // A ".." step and a trailing separator lead to the same volume.
  EXPECT_EQ(VolumeInfo::ForPath(PathUtil::Join(PathUtil::Join(inner, ".."), "inner") +
                                PathUtil::Separator),
            volume);
  // A relative path resolves against the current directory.
  EXPECT_EQ(VolumeInfo::ForPath("."),
            VolumeInfo::ForPath(Core::Text::PathText(std::filesystem::current_path())));
}

}  // namespace
}  // namespace Kest::Windows
