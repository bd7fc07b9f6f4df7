/*
 * Moves the journal reader's volume handle between instances and runs range reads through
 * ReadUsnRange with this reader's handle and control code.
 */
#include "windows/usn_journal.h"

namespace Kest::Windows {

UsnJournalReader& UsnJournalReader::operator=(UsnJournalReader&& other) noexcept {
  if (this != &other) {
    Dispose();
    // Leaves the source's handle null, so only this reader closes it.
    handle_ = std::exchange(other.handle_, nullptr);
    control_code_ = other.control_code_;
    mode_ = other.mode_;
    position_ = other.position_;
  }
  return *this;
}

JournalReadStatus UsnJournalReader::Read(uint64_t journal_id, int64_t start_usn, int64_t end_usn,
                                         const std::function<void(const UsnRecord&)>& on_record,
                                         std::stop_token token) const {
  auto raw_read = [this](uint64_t id, int64_t start, std::span<std::byte> buffer) {
    return RawRead(handle_, control_code_, id, start, buffer);
  };
  // Passing the position read at opening lets ReadUsnRange refuse another journal or a start
  // before its first USN.
  return ReadUsnRange(position_, journal_id, start_usn, end_usn, raw_read, on_record,
                      std::move(token));
}

}  // namespace Kest::Windows
