#pragma once
// One folder's direct entries, as the system lists them: not recursive,
// nothing left out for its attributes, without "." and "..". The whole
// folder is read before it is returned, so a failure partway fails it all.
//
// POSIX has no attribute bits; they are made from the entry itself:
// hidden = the name begins with ".", reparse point = a symbolic link,
// system = neither a regular file, a folder nor a link (FIFO, socket,
// device). An entry that vanishes between being listed and being examined
// is left out.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Kest::Windows {

// The file attribute bits the program looks at.
enum FileAttributes : uint32_t {
  kAttributeReadOnly = 0x1,
  kAttributeHidden = 0x2,
  kAttributeSystem = 0x4,
  kAttributeDirectory = 0x10,
  kAttributeArchive = 0x20,
  kAttributeNormal = 0x80,
  kAttributeReparsePoint = 0x400,
};

struct DirectoryEntry {
  std::string Path;          // the folder joined with the entry's name
  bool IsDirectory = false;  // the directory attribute
  int64_t Size = 0;          // bytes, as listed
  int64_t MtimeTicks = 0;    // last write, UTC ticks
  uint32_t Attributes = 0;

  bool operator==(const DirectoryEntry&) const = default;
};

class DirectoryListing {
 public:
  // SystemError "cannot list <folder>: <reason>" when the folder cannot be
  // opened or read.
  static std::vector<DirectoryEntry> List(const std::string& folder);
  // The entry for one path (a full path) as List would give it in its
  // folder, a final link not followed; none when nothing is there or it
  // cannot be examined.
  static std::optional<DirectoryEntry> Examine(const std::string& path);
};

}  // namespace Kest::Windows
