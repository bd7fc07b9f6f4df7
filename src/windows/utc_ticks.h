#pragma once
// Times as the index stores them: UTC ticks, 100-nanosecond units since
// 0001-01-01 00:00 UTC.

#include <chrono>
#include <cstdint>

namespace Kest::Windows {

// Ticks at 1970-01-01 (the POSIX epoch) and at 1601-01-01 (a FILETIME's epoch).
inline constexpr int64_t kUnixEpochTicks = 621355968000000000;
inline constexpr int64_t kFileTimeEpochTicks = 504911232000000000;

constexpr int64_t UtcTicksFromUnix(int64_t seconds, int64_t nanoseconds) {
  return kUnixEpochTicks + seconds * 10000000 + nanoseconds / 100;
}

// A FILETIME value (100-nanosecond units since 1601) as ticks.
constexpr int64_t UtcTicksFromFileTime(uint64_t file_time) {
  return kFileTimeEpochTicks + static_cast<int64_t>(file_time);
}

inline int64_t UtcTicksNow() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return kUnixEpochTicks +
         std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(
             since_epoch)
             .count();
}

}  // namespace Kest::Windows
