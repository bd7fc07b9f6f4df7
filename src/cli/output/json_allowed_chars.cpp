#include "cli/output/json_allowed_chars.h"

#include <algorithm>

namespace Kest::Cli::Output {

bool IsJsonAllowed(char32_t c) {
  if (c > 0xFFFF) return false;
  const CharRange* end = kJsonAllowedRanges + kJsonAllowedRangeCount;
  // The first range that ends at or after c.
  const CharRange* range = std::lower_bound(
      kJsonAllowedRanges, end, c, [](const CharRange& r, char32_t x) { return r.Last < x; });
  return range != end && range->First <= c;
}

}  // namespace Kest::Cli::Output
