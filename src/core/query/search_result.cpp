/*
 * Formats line matches and file results as one-line text for streams. A file result nests each of
 * its matches' text in a bracketed list.
 */
#include "core/query/search_result.h"

#include <string>

namespace Kest::Core::Query {

std::string LineMatch::ToString() const {
  // Text is appended as it is, without quotes or escaping. Column is derived from Start, so Start
  // 0 shows as Column 1.
  return "LineMatch { Line = " + std::to_string(Line) + ", Text = " + std::string(Text) +
         ", Start = " + std::to_string(Start) + ", End = " + std::to_string(End) +
         ", Column = " + std::to_string(Column()) + " }";
}

std::string FileResult::ToString() const {
  std::string matches = "[";
  for (const LineMatch& match : Matches) {
    // As in a list of strings, the separator comes only after the first match, so no matches give
    // "[]".
    matches += (matches.size() > 1 ? ", " : "") + match.ToString();
  }
  matches += "]";
  return "FileResult { Path = " + Path + ", Count = " + std::to_string(Count) +
         ", Matches = " + matches + ", MatchingLines = " + std::to_string(MatchingLines) + " }";
}

std::ostream& operator<<(std::ostream& out, const LineMatch& match) {
  return out << match.ToString();
}

std::ostream& operator<<(std::ostream& out, const FileResult& result) {
  return out << result.ToString();
}

}  // namespace Kest::Core::Query
