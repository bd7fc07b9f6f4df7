/*
 * Prints a RootIndexResult on one line for logs and test output, turning Elapsed into a
 * clock-style duration and adding TooDeepDirectories only when it is nonzero.
 */
#include "core/indexing/root_index_result.h"

#include <cstdio>
#include <ostream>

namespace Kest::Core::Indexing {

std::ostream& operator<<(std::ostream& out, const RootIndexResult& result) {
  // Elapsed as hours:minutes:seconds with seven decimals.
  int64_t ticks = result.Elapsed.count() / 100;
  char elapsed[48];
  // Elapsed is divided into 100-nanosecond ticks, 10,000,000 per second. For 1.5 s, 15,000,000
  // ticks give hours 0, minutes 0, seconds 1 and fraction 5000000, so "00:00:01.5000000". Hours
  // are not taken modulo 24, so a 25-hour run prints 25.
  std::snprintf(
      elapsed, sizeof elapsed, "%02lld:%02lld:%02lld.%07lld",
      static_cast<long long>(ticks / 36000000000), static_cast<long long>(ticks / 600000000 % 60),
      static_cast<long long>(ticks / 10000000 % 60), static_cast<long long>(ticks % 10000000));
  out << "RootIndexResult { Indexed = " << result.Indexed << ", Unchanged = " << result.Unchanged
      << ", Skipped = " << result.Skipped << ", Removed = " << result.Removed
      << ", Bytes = " << result.Bytes
      << ", InaccessibleDirectories = " << result.InaccessibleDirectories
      << ", Elapsed = " << elapsed << ", Added = " << result.Added
      << ", Changed = " << result.Changed;
  // Rare enough to be shown only when it happened.
  if (result.TooDeepDirectories > 0) out << ", TooDeepDirectories = " << result.TooDeepDirectories;
  return out << " }";
}

}  // namespace Kest::Core::Indexing
