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

unsigned char LeadByte(int32_t code_point) {
  utf8proc_uint8_t encoded[4];
  utf8proc_encode_char(code_point, encoded);
  return encoded[0];
}

}  // namespace

LiteralFinder::LiteralFinder(std::string_view literal, bool ignore_case)
    : literal_(literal), ignore_case_(ignore_case) {
  if (!ignore_case_) return;
  for (std::size_t i = 0; i < literal.size();) {
    upper_.push_back(UpperCodePoint(NextCodePoint(literal, i)));
  }
  first_bytes_[static_cast<unsigned char>(literal_.front())] = true;
  int32_t first = upper_.front();
  if (first < 0) return;
  for (int32_t code_point = 0; code_point <= kLastCased; ++code_point) {
    if (code_point == 0xD800) code_point = 0xE000;
    if (UpperCodePoint(code_point) == first) first_bytes_[LeadByte(code_point)] = true;
  }
}

std::optional<std::size_t> LiteralFinder::MatchAt(std::string_view text, std::size_t start) const {
  std::size_t i = start;
  for (int32_t want : upper_) {
    if (i == text.size() || UpperCodePoint(NextCodePoint(text, i)) != want) return std::nullopt;
  }
  return i;
}

std::optional<LiteralFinder::Span> LiteralFinder::Find(std::string_view text,
                                                       std::size_t from) const {
  if (!ignore_case_) {
    std::size_t at = text.find(literal_, from);
    if (at == std::string_view::npos) return std::nullopt;
    return Span{at, at + literal_.size()};
  }
  for (std::size_t i = from; i < text.size(); ++i) {
    if (!first_bytes_[static_cast<unsigned char>(text[i])]) continue;
    if (auto end = MatchAt(text, i)) return Span{i, *end};
  }
  return std::nullopt;
}

}  // namespace Kest::Core::Query
