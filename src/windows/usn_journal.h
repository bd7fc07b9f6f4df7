#pragma once
// The change journal (USN journal) of an NTFS or ReFS volume: its current
// position, and a reader for the records written since a stored position.
// Where the platform keeps no journal, QueryPosition gives none and TryOpen
// gives none with a reason, so updates rescan.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "windows/journal_position.h"
#include "windows/usn_range_reader.h"
#include "windows/usn_record.h"

namespace Kest::Windows {

enum class JournalAccessMode : int32_t {
  Privileged = 0,    // through the volume device: needs administrator rights
  Unprivileged = 1,  // through the root folder, allowed to any user on current systems
};

class UsnJournal {
 public:
  // The volume's current position, or none when it has no active journal.
  // Raises SystemError "cannot open <mount point>" or
  // "cannot query the USN Journal on <mount point>".
  static std::optional<JournalPosition> QueryPosition(const std::string& mount_point);
};

// One open, readable journal of one volume; owns the volume handle.
class UsnJournalReader {
 public:
  // The open reader, or why the journal cannot be read, as one line.
  using OpenResult = std::variant<UsnJournalReader, std::string>;

  // Tries the privileged open, then the unprivileged one. When both fail,
  // the reason of the last attempt. Never raises for the system's refusals.
  static OpenResult TryOpen(const std::string& mount_point);

  UsnJournalReader(UsnJournalReader&& other) noexcept { *this = std::move(other); }
  UsnJournalReader& operator=(UsnJournalReader&& other) noexcept;
  UsnJournalReader(const UsnJournalReader&) = delete;
  UsnJournalReader& operator=(const UsnJournalReader&) = delete;
  ~UsnJournalReader() { Dispose(); }

  // Calls on_record, on this thread and in journal order, for every record
  // from start_usn on whose USN is below end_usn. NotCovered when the
  // journal no longer holds that range; SystemError "cannot read the USN
  // Journal" for other failures; OperationCanceledError between batches.
  JournalReadStatus Read(uint64_t journal_id, int64_t start_usn, int64_t end_usn,
                         const std::function<void(const UsnRecord&)>& on_record,
                         std::stop_token token) const;

  JournalAccessMode Mode() const { return mode_; }
  // The position read when the reader was opened; reading never moves it.
  const JournalPosition& Position() const { return position_; }

  // Closes the volume handle.
  void Dispose();

 private:
  UsnJournalReader(void* handle, uint32_t control_code, JournalAccessMode mode,
                   JournalPosition position)
      : handle_(handle), control_code_(control_code), mode_(mode), position_(position) {}

  // One read request: READ_USN_JOURNAL_DATA_V1 sent with the control code.
  static RawUsnRead RawRead(void* handle, uint32_t control_code, uint64_t journal_id,
                            int64_t start_usn, std::span<std::byte> buffer);
  // The system's text for an error code: "Access is denied (error 5)".
  static std::string Describe(int code);

  void* handle_ = nullptr;  // the platform's volume handle; null once disposed
  uint32_t control_code_ = 0;
  JournalAccessMode mode_ = JournalAccessMode::Privileged;
  JournalPosition position_;
};

}  // namespace Kest::Windows
