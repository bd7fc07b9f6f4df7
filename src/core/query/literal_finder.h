#pragma once
// Plain-substring search over UTF-8 text, ordinal or ignoring case. Ignoring
// case compares code point by code point through the invariant simple
// upper-case mapping (Text::UpperCodePoint), so an occurrence may differ from
// the literal in byte length (ſ and S, ı and I); offsets are the
// text's own.
//
// Time is linear in the text and the literal whatever both hold: a quick
// scan tries each place where the literal's first unit could begin, and
// when near misses (a literal of "a"s in a run of "a"s) have cost more than
// a few times the text scanned, the rest of the text goes through
// Knuth-Morris-Pratt, which never looks at a unit twice.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kest::Core::Query {

class LiteralFinder {
 public:
  // Byte offsets into the searched text, end exclusive.
  struct Span {
    std::size_t Start = 0;
    std::size_t End = 0;
  };

  // The literal is not empty.
  LiteralFinder(std::string_view literal, bool ignore_case);

  // The first occurrence that begins at or after from.
  std::optional<Span> Find(std::string_view text, std::size_t from) const;

 private:
  // The unit at i (a byte, or an upper-case code point as
  // Text::NextCodePoint reads it), moving i past it.
  int32_t NextUnit(std::string_view text, std::size_t& i) const;
  // The first occurrence at or after from by Knuth-Morris-Pratt.
  std::optional<Span> FindLinear(std::string_view text, std::size_t from) const;

  std::string literal_;
  bool ignore_case_;
  // The literal's units, and for each prefix of them the length of its
  // longest proper prefix that is also its suffix.
  std::vector<int32_t> units_;
  std::vector<std::size_t> borders_;
  // The bytes that can begin an occurrence.
  std::array<bool, 256> first_bytes_{};
};

}  // namespace Kest::Core::Query
