#pragma once
// One registered root, as the table roots holds it.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "core/storage/utc_time.h"

namespace Kest::Core::Storage {

struct RootRecord {
  int64_t Id = 0;
  std::string Path;     // the folder's full path as first registered
  std::string PathKey;  // its key (PathKey::Of)
  int64_t VolumeId = 0;
  bool IsReady = false;  // state is exactly 'ready'
  UtcTime AddedAt{};
  std::optional<UtcTime> UpdatedAt;
  bool NamesPending = false;  // the names of a full walk are still to be stored

  bool operator==(const RootRecord&) const = default;
  std::string ToString() const;
};

std::ostream& operator<<(std::ostream& out, const RootRecord& root);

}  // namespace Kest::Core::Storage
