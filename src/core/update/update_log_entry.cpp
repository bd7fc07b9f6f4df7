#include "core/update/update_log_entry.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <ostream>

#include "core/storage/record_text.h"

namespace Kest::Core::Update {

namespace chrono = std::chrono;

chrono::local_seconds UpdateLogEntry::Now() {
  // std::localtime shares one buffer per process; the lock keeps two callers apart.
  static std::mutex lock;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  {
    std::lock_guard guard(lock);
    local = *std::localtime(&now);
  }
  chrono::local_days day{chrono::year(local.tm_year + 1900) / (local.tm_mon + 1) / local.tm_mday};
  return day + chrono::hours(local.tm_hour) + chrono::minutes(local.tm_min) +
         chrono::seconds(std::min(local.tm_sec, 59));
}

std::string UpdateLogEntry::FormatTime(chrono::local_seconds time) {
  chrono::local_days day = chrono::floor<chrono::days>(time);
  chrono::year_month_day date(day);
  chrono::hh_mm_ss clock(time - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

std::string UpdateLogEntry::ToString() const {
  std::string details = "[";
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
