// POSIX file systems keep no USN journal: there is no position to take and
// no reader to open, so every update of such a volume rescans its roots.

#include "windows/usn_journal.h"

namespace Kest::Windows {

std::optional<JournalPosition> UsnJournal::QueryPosition(const std::string&) {
  return std::nullopt;
}

UsnJournalReader::OpenResult UsnJournalReader::TryOpen(const std::string&) {
  return "this system has no USN Journal";
}

// No reader is ever opened here; a read fails as an unknown request would.
RawUsnRead UsnJournalReader::RawRead(void*, uint32_t, uint64_t, int64_t, std::span<std::byte>) {
  return RawUsnRead{false, 0, 1};
}

void UsnJournalReader::Dispose() { handle_ = nullptr; }

}  // namespace Kest::Windows
