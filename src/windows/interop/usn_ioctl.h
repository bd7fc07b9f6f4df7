#pragma once
// Change-journal request layouts and control codes that mingw-w64's headers
// lack, declared as the system defines them. Replies are decoded by offset
// (windows/usn_record_parser.h), so their structures are not needed here.

#include <cstdint>

namespace Kest::Windows::Interop {

// FSCTL_READ_UNPRIVILEGED_USN_JOURNAL: the journal read that any user may
// send through a handle to the volume's root folder.
inline constexpr uint32_t kFsctlReadUnprivilegedUsnJournal = 0x903AB;

// READ_USN_JOURNAL_DATA_V1.
struct ReadUsnJournalDataV1 {
  int64_t StartUsn;
  uint32_t ReasonMask;
  uint32_t ReturnOnlyOnClose;
  uint64_t Timeout;
  uint64_t BytesToWaitFor;
  uint64_t UsnJournalID;
  uint16_t MinMajorVersion;
  uint16_t MaxMajorVersion;
};
static_assert(sizeof(ReadUsnJournalDataV1) == 48);

}  // namespace Kest::Windows::Interop
