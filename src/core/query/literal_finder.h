#pragma once
// Plain-substring search over UTF-8 text, ordinal or ignoring case. Ignoring
// case compares code point by code point through the invariant simple
// upper-case mapping (Text::UpperCodePoint), so an occurrence may differ from
// the literal in byte length (ſ and S, ı and I); offsets are the
// text's own.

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
  // The end of an occurrence ignoring case that begins at start, if one does.
  std::optional<std::size_t> MatchAt(std::string_view text, std::size_t start) const;

  std::string literal_;
  bool ignore_case_;
  // Ignoring case: the literal's upper-case code points (as Text::NextCodePoint
  // reads them) and the bytes that can begin a code point mapping to the first
  // of them.
  std::vector<int32_t> upper_;
  std::array<bool, 256> first_bytes_{};
};

}  // namespace Kest::Core::Query
