#pragma once
// One volume that holds roots, with the change-journal position recorded for it.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace Kest::Core::Storage {

struct VolumeRecord {
  int64_t Id = 0;
  std::string GuidPath;
  // Stored as the signed 64-bit integer with the same bits.
  std::optional<uint64_t> JournalId;
  // The next USN to read.
  std::optional<int64_t> LastUsn;

  bool operator==(const VolumeRecord&) const = default;
  std::string ToString() const;
};

std::ostream& operator<<(std::ostream& out, const VolumeRecord& volume);

}  // namespace Kest::Core::Storage
