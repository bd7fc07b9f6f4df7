#pragma once
// The counted repetition of a regular expression: {n}, {n,} or {n,m}. A "{"
// that begins none of these is a literal in both engines.

#include <cstddef>
#include <optional>
#include <string_view>

namespace Kest::Core::Query {

struct RegexCount {
  // The digits as written, leading zeros kept; Most is empty for {n,}.
  std::string_view Least;
  std::string_view Most;
  bool Ranged = false;  // whether a comma follows the least
  std::size_t End = 0;  // just past the "}"
};

// The count whose "{" is at expression[brace]; none when that "{" is a
// literal.
std::optional<RegexCount> ReadCount(std::string_view expression, std::size_t brace);

}  // namespace Kest::Core::Query
