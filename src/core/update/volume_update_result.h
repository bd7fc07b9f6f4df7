#pragma once
// What updating one volume came to.

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "core/update/change_counts.h"
#include "windows/usn_journal.h"

namespace Kest::Core::Update {

struct VolumeUpdateResult {
  // The volume's mount point; for an unavailable volume the stored path of its first root.
  std::string MountPoint;
  // How the journal was read; set only when it was applied.
  std::optional<Windows::JournalAccessMode> JournalMode;
  // Why every root of the volume was rescanned; none when the journal was applied.
  std::optional<std::string> RescanReason;
  ChangeCounts Counts;
  // From the start of the volume's update to its commit; zero when unavailable.
  std::chrono::nanoseconds Elapsed{0};
  std::vector<std::string> Warnings;
  // None for an unavailable volume.
  std::optional<std::vector<std::string>> Notes;
  // "not available (roots: ...)" when the volume was skipped.
  std::optional<std::string> Unavailable;

  // "VolumeUpdateResult { MountPoint = /, JournalMode = , RescanReason = ..., ... }"
  std::string ToString() const;
};

std::ostream& operator<<(std::ostream& out, const VolumeUpdateResult& result);

}  // namespace Kest::Core::Update
