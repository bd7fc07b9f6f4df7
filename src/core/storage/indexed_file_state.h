#pragma once
// The stored state of one file, which a full walk compares with what it finds.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "core/storage/skip_reason.h"

namespace Kest::Core::Storage {

struct IndexedFileState {
  int64_t Size = 0;
  int64_t MtimeTicks = 0;          // last write, UTC ticks
  std::optional<SkipReason> Skip;  // none when the content is indexed
  bool HasFrn = false;             // a file id is stored

  bool operator==(const IndexedFileState&) const = default;
  std::string ToString() const;
};

std::ostream& operator<<(std::ostream& out, const IndexedFileState& state);

}  // namespace Kest::Core::Storage
