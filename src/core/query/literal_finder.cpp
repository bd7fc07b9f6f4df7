#include "core/query/literal_finder.h"

#include <utf8proc.h>

namespace Kest::Core::Query {
namespace {

// Case mappings exist only up to U+1FFFF (the last is in Adlam); above it
// every code point maps to itself.
constexpr int32_t kLastCased = 0x1FFFF;

// The code point at text[i], moving i past it; a byte that does not begin a
// well-formed sequence stands for itself as -1 - byte.
int32_t Next(std::string_view text, std::size_t& i) {
  auto byte = static_cast<unsigned char>(text[i]);
  if (byte < 0x80) {
    ++i;
    return byte;
  }
  utf8proc_int32_t code_point = 0;
  auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                                 static_cast<utf8proc_ssize_t>(text.size() - i), &code_point);
  if (length <= 0) {
    ++i;
    return -1 - byte;
  }
  i += static_cast<std::size_t>(length);
  return code_point;
}

int32_t Upper(int32_t code_point) {
  if (code_point < 0x80) {
    return code_point >= 'a' && code_point <= 'z' ? code_point - 32 : code_point;
  }
  return utf8proc_toupper(code_point);
}

unsigned char LeadByte(int32_t code_point) {
  if (code_point < 0) return static_cast<unsigned char>(-1 - code_point);
  utf8proc_uint8_t encoded[4];
  utf8proc_encode_char(code_point, encoded);
  return encoded[0];
}

}  // namespace

LiteralFinder::LiteralFinder(std::string_view literal, bool ignore_case)
    : literal_(literal), ignore_case_(ignore_case) {
  if (!ignore_case_) return;
  for (std::size_t i = 0; i < literal.size();) upper_.push_back(Upper(Next(literal, i)));
  int32_t first = upper_.front();
  first_bytes_[LeadByte(first)] = true;
  if (first < 0) return;
  for (int32_t code_point = 0; code_point <= kLastCased; ++code_point) {
    if (code_point == 0xD800) code_point = 0xE000;
    if (Upper(code_point) == first) first_bytes_[LeadByte(code_point)] = true;
  }
}

std::optional<std::size_t> LiteralFinder::MatchAt(std::string_view text,
                                                  std::size_t start) const {
  std::size_t i = start;
  for (int32_t want : upper_) {
    if (i == text.size() || Upper(Next(text, i)) != want) return std::nullopt;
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
