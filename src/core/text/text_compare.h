#pragma once
// Ordinal comparison ignoring case: code point by code point through the
// invariant simple upper-case mapping, never the C locale. Bytes that are not
// well-formed UTF-8 (Linux names may hold any bytes) compare as themselves.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

namespace Kest::Core::Text {

bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);
bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix);

// Hash and equality for sets keyed ignoring case; both accept string_view
// lookups without building a string.
struct IgnoreCaseHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const;
};
struct IgnoreCaseEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return EqualsIgnoreCase(a, b); }
};
using IgnoreCaseSet = std::unordered_set<std::string, IgnoreCaseHash, IgnoreCaseEqual>;

}  // namespace Kest::Core::Text
