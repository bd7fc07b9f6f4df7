#pragma once
// Ordinal comparison ignoring case: code point by code point through the
// invariant simple upper-case mapping (UnicodeData's one-to-one mapping, so ß
// stays ß), never the C locale. Bytes that are not well-formed UTF-8 (Linux
// names may hold any bytes) compare as themselves.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace Kest::Core::Text {

// The text with every code point replaced by its simple upper-case mapping and
// stray bytes kept: texts are equal ignoring case exactly when these are equal.
// No simple mapping leaves its plane, so the UTF-16 length is kept.
std::string UpperInvariant(std::string_view text);

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// One step of the comparison, for searches that compare as they go: the code
// point at text[i], moving i past it; a byte that does not begin a
// well-formed sequence gives a negative value that stands for that byte.
int32_t NextCodePoint(std::string_view text, std::size_t& i);
// The simple upper-case mapping of a value from NextCodePoint.
int32_t UpperCodePoint(int32_t code_point);
// How many bytes of text the prefix spans ignoring case (a case variant may
// be longer or shorter than its prefix); none when text does not begin with it.
std::optional<std::size_t> PrefixLengthIgnoreCase(std::string_view text, std::string_view prefix);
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
