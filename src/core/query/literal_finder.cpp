#include "core/query/literal_finder.h"

#include <utf8proc.h>

#include "core/text/text_compare.h"

namespace Kest::Core::Query {
namespace {

using Text::NextCodePoint;
using Text::UpperCodePoint;

// Case mappings exist only up to U+1FFFF (the last is in Adlam); above it
// every code point maps to itself.
constexpr int32_t kLastCased = 0x1FFFF;

// How many units the quick scan may compare per byte it has passed before
// the search turns to Knuth-Morris-Pratt.
constexpr std::size_t kQuickWorkPerByte = 4;

unsigned char LeadByte(int32_t code_point) {
  utf8proc_uint8_t encoded[4];
  utf8proc_encode_char(code_point, encoded);
  return encoded[0];
}

}  // namespace

LiteralFinder::LiteralFinder(std::string_view literal, bool ignore_case)
    : literal_(literal), ignore_case_(ignore_case) {
  for (std::size_t i = 0; i < literal.size();) units_.push_back(NextUnit(literal, i));
  borders_.assign(units_.size(), 0);
  for (std::size_t i = 1, k = 0; i < units_.size(); ++i) {
    while (k > 0 && units_[i] != units_[k]) k = borders_[k - 1];
    if (units_[i] == units_[k]) ++k;
    borders_[i] = k;
  }

  first_bytes_[static_cast<unsigned char>(literal_.front())] = true;
  int32_t first = units_.front();
  if (!ignore_case_ || first < 0) return;
  for (int32_t code_point = 0; code_point <= kLastCased; ++code_point) {
    if (code_point == 0xD800) code_point = 0xE000;
    if (UpperCodePoint(code_point) == first) first_bytes_[LeadByte(code_point)] = true;
  }
}

int32_t LiteralFinder::NextUnit(std::string_view text, std::size_t& i) const {
  if (!ignore_case_) return static_cast<unsigned char>(text[i++]);
  return UpperCodePoint(NextCodePoint(text, i));
}

std::optional<LiteralFinder::Span> LiteralFinder::Find(std::string_view text,
                                                       std::size_t from) const {
  std::size_t work = 0;
  for (std::size_t start = from; start < text.size(); ++start) {
    if (!ignore_case_) {
      start = text.find(literal_.front(), start);
      if (start == std::string_view::npos) break;
    } else if (!first_bytes_[static_cast<unsigned char>(text[start])]) {
      continue;
    }
    std::size_t i = start;
    std::size_t matched = 0;
    while (matched < units_.size() && i < text.size() && NextUnit(text, i) == units_[matched]) {
      ++matched;
    }
    if (matched == units_.size()) return Span{start, i};
    work += matched + 1;
    // No occurrence begins before start, so the linear search may begin there.
    if (work > kQuickWorkPerByte * (start - from) + units_.size()) return FindLinear(text, start);
  }
  return std::nullopt;
}

std::optional<LiteralFinder::Span> LiteralFinder::FindLinear(std::string_view text,
                                                             std::size_t from) const {
  // Where each of the last units_.size() units began, to give an occurrence
  // its start once its last unit is read.
  std::vector<std::size_t> starts(units_.size());
  std::size_t matched = 0;
  for (std::size_t i = from, count = 0; i < text.size(); ++count) {
    starts[count % units_.size()] = i;
    int32_t unit = NextUnit(text, i);
    while (matched > 0 && unit != units_[matched]) matched = borders_[matched - 1];
    if (unit == units_[matched]) ++matched;
    if (matched == units_.size()) {
      return Span{starts[(count + 1) % units_.size()], i};
    }
  }
  return std::nullopt;
}

}  // namespace Kest::Core::Query
