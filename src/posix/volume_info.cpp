// A volume here is a mounted file system: the deepest mount that holds the
// path, named by the file system's UUID where the system lists one for its
// device, else by its device number and mount source.

#include "windows/volume_info.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "posix/mount_table.h"
#include "windows/system_error.h"

namespace Kest::Windows {

namespace {

namespace fs = std::filesystem;

using Posix::DeviceNumber;
using Posix::MountEntry;
using Posix::MountTable;

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return fs::equivalent(a, b, error);
}

// The UUID under which /dev/disk/by-uuid lists the mount's device: the link
// whose block device has the mount's device number (ext4, xfs) or is the
// mount's source (btrfs reports an anonymous device number).
std::optional<std::string> FileSystemUuid(const MountEntry& mount) {
  std::error_code error;
  fs::directory_iterator links("/dev/disk/by-uuid", error);
  if (error) return std::nullopt;
  for (const fs::directory_entry& link : links) {
    struct stat target {};
    if (stat(link.path().c_str(), &target) != 0 || !S_ISBLK(target.st_mode)) continue;
    bool same_number =
        major(target.st_rdev) == mount.Device.Major && minor(target.st_rdev) == mount.Device.Minor;
    bool same_source = mount.Source.starts_with("/") && SameFile(link.path(), mount.Source);
    if (same_number || same_source) return link.path().filename().string();
  }
  return std::nullopt;
}

std::string VolumeIdentity(const MountEntry& mount) {
  if (std::optional<std::string> uuid = FileSystemUuid(mount)) return "uuid:" + *uuid;
  return "dev:" + std::to_string(mount.Device.Major) + ":" + std::to_string(mount.Device.Minor) +
         ":" + mount.Source;
}

[[noreturn]] void Fail(int code, const std::string& path) {
  throw SystemError(code, "cannot find the volume for " + path);
}

}  // namespace

VolumeInfo VolumeInfo::ForPath(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) Fail(error.value(), path);
  // Links are followed as far as the path exists: the volume is where the
  // folder's entries live, not where a link to it was made.
  fs::path resolved = fs::weakly_canonical(absolute.lexically_normal(), error);
  if (error) Fail(error.value(), path);

  std::optional<DeviceNumber> device;
  struct stat info {};
  if (stat(resolved.c_str(), &info) == 0)
    device = DeviceNumber{major(info.st_dev), minor(info.st_dev)};

  std::optional<std::vector<MountEntry>> mounts = MountTable::ReadCurrent();
  if (!mounts) Fail(errno != 0 ? errno : ENOENT, path);
  const MountEntry* mount = MountTable::Containing(*mounts, resolved.string(), device);
  if (mount == nullptr) Fail(ENOENT, path);

  std::string mount_point = mount->MountPoint;
  if (!mount_point.ends_with('/')) mount_point += '/';
  return VolumeInfo{mount_point, VolumeIdentity(*mount), mount->FileSystem};
}

}  // namespace Kest::Windows
