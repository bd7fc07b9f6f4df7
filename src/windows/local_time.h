#pragma once
// Local time, in the zone the system is set to (TZ on POSIX), and its one
// text form. Every local time the program shows or writes comes from here.

#include <chrono>
#include <string>

namespace Kest::Windows {

class LocalTime {
 public:
  // The local time of a UTC instant, to the second. Times before 1970 or
  // past what the system converts (the year 3000 on Windows) fail with
  // std::runtime_error.
  static std::chrono::local_seconds Of(std::chrono::sys_seconds time);
  // The local time now, to the second.
  static std::chrono::local_seconds Now();
  // "yyyy-MM-dd HH:mm:ss": four-digit year, 24-hour clock, all zero-padded.
  static std::string Format(std::chrono::local_seconds time);
  // "yyyy-MM-dd HH:mm".
  static std::string FormatMinutes(std::chrono::local_seconds time);
};

}  // namespace Kest::Windows
