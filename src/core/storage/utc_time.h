#pragma once
// Times the index stores: UTC, as Unix milliseconds.

#include <chrono>
#include <cstdint>

namespace Kest::Core::Storage {

using UtcTime = std::chrono::sys_time<std::chrono::milliseconds>;

inline UtcTime FromUnixMillis(int64_t millis) { return UtcTime(std::chrono::milliseconds(millis)); }

inline int64_t UnixMillisNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace Kest::Core::Storage
