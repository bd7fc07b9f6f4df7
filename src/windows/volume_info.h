#pragma once
// One volume as seen from a path: where it is mounted, its stable identity
// and its file system. The index keys its volume rows by GuidPath.

#include <string>

namespace Kest::Windows {

struct VolumeInfo {
  // The folder at which the volume is mounted, with its trailing separator
  // (C:\, C:\mnt\data\, /, /mnt/data/).
  std::string MountPoint;
  // The volume GUID path (\\?\Volume{...}\); elsewhere an identity of the
  // volume that stays the same while the volume exists.
  std::string GuidPath;
  // The file-system name: NTFS, ReFS, FAT32, exFAT, ext4, tmpfs, ...
  std::string FileSystem;

  // The volume on which the path lies; a relative path is made absolute
  // against the current folder first. Raises SystemError when it cannot tell.
  // Asks the system on every call: nothing is cached.
  static VolumeInfo ForPath(const std::string& path);

  // Whether the file system keeps a change journal: NTFS or ReFS, in any case.
  bool SupportsUsnJournal() const;

  // VolumeInfo { MountPoint = C:\, GuidPath = ..., FileSystem = NTFS, SupportsUsnJournal = True }
  std::string ToString() const;

  friend bool operator==(const VolumeInfo&, const VolumeInfo&) = default;
};

}  // namespace Kest::Windows
