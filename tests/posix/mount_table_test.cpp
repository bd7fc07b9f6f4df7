/*
 * Tests parsing of mountinfo text and the choice of mount for a path. Fields are found around the
 * optional tagged ones that end at "-". Octal escapes such as \040 become spaces. A malformed line
 * is dropped. Containing picks, for an absolute path, the deepest mount at or above it, using the
 * device number when one is given.
 */
#include "posix/mount_table.h"

#include <gtest/gtest.h>

namespace Kest::Posix {
namespace {

// The sample has two optional fields on its second line, a line that cannot parse, and two mounts
// at /a (btrfs, then nfs).
constexpr const char* kMountInfo =
    "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "40 27 0:40 / /mnt/my\\040disk rw shared:7 master:2 - xfs /dev/sdb\\0401 rw\n"
    "garbage line\n"
    "41 27 0:41 / /a/b rw - tmpfs tmpfs rw\n"
    "42 27 0:42 / /a rw - btrfs /dev/sdc rw\n"
    "43 27 0:43 / /a rw - nfs server:/export rw\n";

TEST(MountTable, ParsesFieldsAroundTheOptionalOnesAndDecodesEscapes) {
  std::vector<MountEntry> entries = MountTable::Parse(kMountInfo);
  // Six lines give five entries; only the garbage line is dropped.
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].MountPoint, "/");
  EXPECT_EQ(entries[0].Device.Major, 254u);
  EXPECT_EQ(entries[0].FileSystem, "ext4");
  EXPECT_EQ(entries[0].Source, "/dev/vda");
  EXPECT_EQ(entries[1].MountPoint, "/mnt/my disk");
  EXPECT_EQ(entries[1].Device.Minor, 40u);
  EXPECT_EQ(entries[1].FileSystem, "xfs");
  EXPECT_EQ(entries[1].Source, "/dev/sdb 1");
}

// With no device, the deepest mount point that is the path or a whole-component parent wins, and
// the later entry wins at one point. With a known device, that device's entry is taken.
TEST(MountTable, PicksTheDeepestVisibleMount) {
  std::vector<MountEntry> entries = MountTable::Parse(kMountInfo);
  struct Case {
    const char* path;
    std::optional<DeviceNumber> device;
    const char* source;
  };
  const Case cases[] = {
      {"/", std::nullopt, "/dev/vda"},
      {"/home/user", std::nullopt, "/dev/vda"},
      {"/ab", std::nullopt, "/dev/vda"},  // a name that only begins like /a
      {"/mnt/my disk/x", std::nullopt, "/dev/sdb 1"},
      {"/a", std::nullopt, "server:/export"},  // the later of two at one place
      {"/a/b/c", std::nullopt, "tmpfs"},
      {"/a/b/c", DeviceNumber{0, 43}, "server:/export"},  // /a mounted over /a/b hides it
      {"/a/b/c", DeviceNumber{9, 9}, "tmpfs"},            // unknown device: the deepest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const MountEntry* entry = MountTable::Containing(entries, c.path, c.device);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Source, c.source);
  }
  // A relative path matches no mount.
  EXPECT_EQ(MountTable::Containing(entries, "relative"), nullptr);
}

}  // namespace
}  // namespace Kest::Posix
