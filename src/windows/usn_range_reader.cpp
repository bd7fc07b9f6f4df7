#include "windows/usn_range_reader.h"

#include <algorithm>
#include <memory>

#include "base/errors.h"
#include "windows/little_endian.h"
#include "windows/system_error.h"
#include "windows/usn_record_parser.h"

namespace Kest::Windows {

namespace {

constexpr size_t kBatchBytes = 1 << 20;

// Failures that mean the journal no longer holds the range asked for:
// ERROR_INVALID_PARAMETER, ERROR_JOURNAL_DELETE_IN_PROGRESS,
// ERROR_JOURNAL_NOT_ACTIVE, ERROR_JOURNAL_ENTRY_DELETED.
bool MeansRangeLost(int code) { return code == 87 || code == 1178 || code == 1179 || code == 1181; }

}  // namespace

JournalReadStatus ReadUsnRange(const JournalPosition& opened, uint64_t journal_id,
                               int64_t start_usn, int64_t end_usn,
                               const RawUsnReadFunction& raw_read,
                               const std::function<void(const UsnRecord&)>& on_record,
                               std::stop_token token) {
  if (journal_id != opened.JournalId || start_usn < opened.FirstUsn) {
    return JournalReadStatus::NotCovered;
  }
  // One buffer for the whole range; the system fills it, so it is not cleared.
  auto buffer = std::make_unique_for_overwrite<std::byte[]>(kBatchBytes);
  int64_t current = start_usn;
  while (current < end_usn) {
    if (token.stop_requested()) throw Core::OperationCanceledError();
    RawUsnRead batch = raw_read(journal_id, current, std::span(buffer.get(), kBatchBytes));
    if (!batch.Ok) {
      if (MeansRangeLost(batch.ErrorCode)) return JournalReadStatus::NotCovered;
      throw SystemError(batch.ErrorCode, "cannot read the USN Journal");
    }
    if (batch.BytesReturned <= 8) break;  // no record: the journal's end
    std::span<const std::byte> reply(buffer.get(), std::min(batch.BytesReturned, kBatchBytes));

    // Records at or past the end belong to changes after the reader opened;
    // once one is met, the rest of the batch is not delivered either.
    bool past_end = false;
    UsnRecordParser::Parse(reply, [&](const UsnRecord& record) {
      if (record.Usn >= end_usn) {
        past_end = true;
      } else if (!past_end) {
        on_record(record);
      }
    });
    auto next = ReadLittleEndian<int64_t>(reply, 0);
    if (past_end || next <= current) break;
    current = next;
  }
  return JournalReadStatus::Done;
}

}  // namespace Kest::Windows
