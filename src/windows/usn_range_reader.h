#pragma once
// Reading a range of the change journal batch by batch, apart from the
// system call that fetches one batch, so that it runs against a simulated
// journal as well as the real one.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>

#include "windows/journal_position.h"
#include "windows/usn_record.h"

namespace Kest::Windows {

// The outcome of a range read.
enum class JournalReadStatus : int32_t {
  Done = 0,        // the range was read
  NotCovered = 1,  // another journal instance, the start discarded, or the
                   // journal deleted or being deleted: the caller rescans
};

// The outcome of one read request: the reply's length, or the system's
// error code of the failed request.
struct RawUsnRead {
  bool Ok = false;
  size_t BytesReturned = 0;
  int ErrorCode = 0;
};

// Fills the buffer with the records from start_usn on, as the journal's read
// request does: 8 bytes holding the USN to continue from, then the records.
using RawUsnReadFunction =
    std::function<RawUsnRead(uint64_t journal_id, int64_t start_usn, std::span<std::byte> buffer)>;

// Reads [start_usn, end_usn) of the journal that was at `opened` when the
// reader opened it, through 1 MiB batches; see UsnJournalReader::Read.
JournalReadStatus ReadUsnRange(const JournalPosition& opened, uint64_t journal_id,
                               int64_t start_usn, int64_t end_usn,
                               const RawUsnReadFunction& raw_read,
                               const std::function<void(const UsnRecord&)>& on_record,
                               std::stop_token token);

}  // namespace Kest::Windows
