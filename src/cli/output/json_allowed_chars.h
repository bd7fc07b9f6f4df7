#pragma once
// The characters that JSON output writes as themselves: those of the Basic
// Multilingual Plane assigned in Unicode 16.0, less the controls, the space
// separators other than U+0020, U+2028, U+2029, U+FEFF, private use,
// surrogates and noncharacters. The table is generated at build time from
// the Unicode character database (cmake/json_allowed_chars.py).

#include <cstddef>

namespace Kest::Cli::Output {

// First to Last, both included.
struct CharRange {
  char16_t First;
  char16_t Last;
};

// Ascending and disjoint.
extern const CharRange kJsonAllowedRanges[];
extern const std::size_t kJsonAllowedRangeCount;

bool IsJsonAllowed(char32_t c);

}  // namespace Kest::Cli::Output
