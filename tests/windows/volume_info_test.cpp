#include "windows/volume_info.h"

#include <gtest/gtest.h>

#include "system_volumes.h"
#include "windows/system_error.h"

namespace Kest::Windows {
namespace {

TEST(VolumeInfoWindows, ADriveRootIsItsOwnMountPoint) {
  VolumeInfo volume = VolumeInfo::ForPath("C:\\");
  EXPECT_EQ(volume.MountPoint, "C:\\");
  EXPECT_TRUE(volume.GuidPath.starts_with("\\\\?\\Volume{")) << volume.GuidPath;
  EXPECT_TRUE(volume.GuidPath.ends_with("}\\")) << volume.GuidPath;
  EXPECT_FALSE(volume.FileSystem.empty());
  EXPECT_EQ(VolumeInfo::ForPath("C:\\"), volume);  // nothing cached, the same answer
}

TEST(VolumeInfoWindows, ADriveWithoutAVolumeFailsWithTheSystemCode) {
  std::optional<std::string> drive = Testing::UnusedDriveRoot();
  if (!drive) GTEST_SKIP() << "every drive letter is in use";
  try {
    VolumeInfo::ForPath(*drive + "folder");
    ADD_FAILURE() << "no error";
  } catch (const SystemError& e) {
    EXPECT_NE(e.Code(), 0);
    std::string message = e.what();
    // Either message passes, since the failure can come from finding the volume for the path or
    // from finding that volume's GUID path.
    EXPECT_TRUE(message == "cannot find the volume for " + *drive + "folder" ||
                message == "volume at " + *drive + " has no volume GUID path")
        << message;
  }
}

}  // namespace
}  // namespace Kest::Windows
