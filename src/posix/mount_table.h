#pragma once
// The mount table as /proc/self/mountinfo lists it, and the lookup of the
// mount that holds a path.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kest::Posix {

struct DeviceNumber {
  unsigned Major = 0;
  unsigned Minor = 0;
};

struct MountEntry {
  std::string MountPoint;  // absolute, without a trailing "/" except for "/"
  DeviceNumber Device;     // of the mounted file system, as its files' st_dev
  std::string FileSystem;  // ext4, xfs, btrfs, tmpfs, ...
  std::string Source;      // /dev/sda1, tmpfs, server:/export, ...
};

class MountTable {
 public:
  // The entries of a mountinfo text in its order; lines that do not have
  // the format are skipped. Octal escapes (\040 for a space) are decoded.
  static std::vector<MountEntry> Parse(std::string_view mountinfo);

  // Reads /proc/self/mountinfo; none when it cannot be read.
  static std::optional<std::vector<MountEntry>> ReadCurrent();

  // The deepest mount whose mount point contains the absolute, normalised
  // path; of two at the same mount point the later one, which hides the
  // earlier. Given the device the path lies on (its st_dev), mounts of that
  // device come first. Null when none contains the path.
  static const MountEntry* Containing(const std::vector<MountEntry>& entries, std::string_view path,
                                      std::optional<DeviceNumber> device = std::nullopt);

 private:
  static const MountEntry* Containing(const std::vector<MountEntry>& entries, std::string_view path,
                                      DeviceNumber device, bool same_device);
};

}  // namespace Kest::Posix
