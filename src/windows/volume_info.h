#pragma once
// The system's view of one volume as seen from a path.

#include <string>

namespace Kest::Windows {

struct VolumeInfo {
  std::string MountPoint;  // with its trailing separator
  std::string GuidPath;    // the volume GUID path, with its trailing separator
  std::string FileSystem;  // NTFS, ReFS, FAT32, ...

  // Whether the file system keeps a change journal (NTFS or ReFS).
  bool SupportsUsnJournal() const;
  // The volume on which the path lies; a relative path is made full first.
  static VolumeInfo ForPath(const std::string& path);

  bool operator==(const VolumeInfo&) const = default;
};

}  // namespace Kest::Windows
