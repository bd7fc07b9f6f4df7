/*
 * Parses the "{n}", "{n,}" or "{n,m}" that starts at a given "{" into views of its digits. It
 * returns none whenever that brace is literal text.
 */
#include "core/query/regex_count.h"

#include <algorithm>
#include <cctype>

namespace Kest::Core::Query {

std::optional<RegexCount> ReadCount(std::string_view expression, std::size_t brace) {
  std::size_t close = expression.find('}', brace);
  if (close == std::string_view::npos) return std::nullopt;
  // The text strictly between the braces, for example "2,5" in "a{2,5}".
  std::string_view inside = expression.substr(brace + 1, close - brace - 1);
  std::size_t comma = inside.find(',');
  RegexCount count;
  count.Least = inside.substr(0, comma);
  // Only the first comma splits the text, so "{1,2,3}" gives Most "2,3", which the digit check
  // then rejects.
  count.Ranged = comma != std::string_view::npos;
  if (count.Ranged) count.Most = inside.substr(comma + 1);
  count.End = close + 1;
  auto digits = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(),
                       [](char d) { return std::isdigit(static_cast<unsigned char>(d)); });
  };
  // Least must hold digits, but an empty Most passes because all_of is true on an empty range. So
  // "{2,}" is accepted and "{,3}" is refused.
  if (count.Least.empty() || !digits(count.Least) || !digits(count.Most)) return std::nullopt;
  return count;
}

}  // namespace Kest::Core::Query
