#pragma once
// A position in a volume's change journal.

#include <cstdint>

namespace Kest::Windows {

struct JournalPosition {
  uint64_t JournalId;  // the journal instance
  int64_t NextUsn;     // the next USN to read
  int64_t FirstUsn;    // the oldest USN the journal still holds

  bool operator==(const JournalPosition&) const = default;
};

}  // namespace Kest::Windows
