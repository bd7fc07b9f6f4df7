#include "windows/volume_info.h"

#include <gtest/gtest.h>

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
  for (const Case& c : cases) {
    EXPECT_EQ((VolumeInfo{"C:\\", "g", c.file_system}.SupportsUsnJournal()), c.supported)
        << c.file_system;
  }
}

TEST(VolumeInfo, EqualityIsOrdinalAndTheTextNamesEveryField) {
  VolumeInfo volume{"C:\\", "\\\\?\\Volume{abc}\\", "NTFS"};
  EXPECT_EQ(volume, (VolumeInfo{"C:\\", "\\\\?\\Volume{abc}\\", "NTFS"}));
  EXPECT_NE(volume, (VolumeInfo{"c:\\", "\\\\?\\Volume{abc}\\", "NTFS"}));
  EXPECT_NE(volume, (VolumeInfo{"C:\\", "\\\\?\\Volume{ABC}\\", "NTFS"}));
  EXPECT_EQ(volume.ToString(),
            "VolumeInfo { MountPoint = C:\\, GuidPath = \\\\?\\Volume{abc}\\, FileSystem = NTFS, "
            "SupportsUsnJournal = True }");
}

}  // namespace
}  // namespace Kest::Windows
