/*
 * Formats an entry's time through the platform's local-time helpers and renders the whole entry as
 * one record text for display and stream output.
 */
#include "core/update/update_log_entry.h"

#include <ostream>

#include "core/storage/record_text.h"
#include "windows/local_time.h"

namespace Kest::Core::Update {

namespace chrono = std::chrono;

chrono::local_seconds UpdateLogEntry::Now() { return Windows::LocalTime::Now(); }

std::string UpdateLogEntry::FormatTime(chrono::local_seconds time) {
  return Windows::LocalTime::Format(time);
}

std::string UpdateLogEntry::ToString() const {
  std::string details = "[";
  // Details are joined with ", " inside brackets: "x" and "y" give "[x, y]", and an empty list
  // gives "[]".
  for (std::size_t i = 0; i < Details.size(); ++i) details += (i ? ", " : "") + Details[i];
  details += "]";
  return Storage::RecordText("UpdateLogEntry")
      .Field("Time", FormatTime(Time))
      .Field("Status", Status)
      .Field("Summary", Summary)
      .Field("Details", details)
      .Field("IsFailure", IsFailure())
      .Done();
}

std::ostream& operator<<(std::ostream& out, const UpdateLogEntry& entry) {
  return out << entry.ToString();
}

}  // namespace Kest::Core::Update
