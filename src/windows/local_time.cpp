#include "windows/local_time.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <stdexcept>

namespace Kest::Windows {

namespace chrono = std::chrono;

chrono::local_seconds LocalTime::Of(chrono::sys_seconds time) {
  // std::localtime shares one result per process; the lock keeps two callers apart.
  static std::mutex lock;
  // Seconds since 1970 on both platforms. Not system_clock::to_time_t: its
  // nanosecond ticks end in 2262.
  const auto seconds = static_cast<std::time_t>(time.time_since_epoch().count());
  std::tm local{};
  {
    std::lock_guard guard(lock);
    const std::tm* converted = std::localtime(&seconds);
    if (converted == nullptr) throw std::runtime_error("cannot convert a time to local time");
    local = *converted;
  }
  const chrono::local_days day{chrono::year(local.tm_year + 1900) / (local.tm_mon + 1) /
                               local.tm_mday};
  // A leap second shows as the second before it.
  return day + chrono::hours(local.tm_hour) + chrono::minutes(local.tm_min) +
         chrono::seconds(std::min(local.tm_sec, 59));
}

chrono::local_seconds LocalTime::Now() {
  return Of(chrono::floor<chrono::seconds>(chrono::system_clock::now()));
}

std::string LocalTime::Format(chrono::local_seconds time) {
  const chrono::local_days day = chrono::floor<chrono::days>(time);
  const chrono::year_month_day date(day);
  const chrono::hh_mm_ss clock(time - day);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

std::string LocalTime::FormatMinutes(chrono::local_seconds time) {
  std::string text = Format(time);
  text.resize(text.size() - 3);  // ":ss"
  return text;
}

}  // namespace Kest::Windows
