#pragma once
// Where a volume's change journal stands. The index stores JournalId and
// NextUsn per volume; the next update reads the records written since.

#include <cstdint>

namespace Kest::Windows {

struct JournalPosition {
  // The journal instance; it changes when the journal is deleted and created again.
  uint64_t JournalId = 0;
  // The USN that the next change will get.
  int64_t NextUsn = 0;
  // The first USN still in the journal; older records were discarded.
  int64_t FirstUsn = 0;

  friend bool operator==(const JournalPosition&, const JournalPosition&) = default;
};

}  // namespace Kest::Windows
