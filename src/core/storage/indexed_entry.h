#pragma once
// One stored file or folder, as the change-journal applier finds it by file id.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "core/storage/skip_reason.h"

namespace Kest::Core::Storage {

struct IndexedEntry {
  int64_t Id = 0;  // the row id in files or dirs
  int64_t RootId = 0;
  std::string Path;
  std::string PathKey;
  int64_t Size = 0;                // 0 for a folder
  int64_t MtimeTicks = 0;          // last write, UTC ticks; 0 for a folder
  std::optional<SkipReason> Skip;  // none for a folder and for a file with content

  bool operator==(const IndexedEntry&) const = default;
  std::string ToString() const;
};

std::ostream& operator<<(std::ostream& out, const IndexedEntry& entry);

}  // namespace Kest::Core::Storage
