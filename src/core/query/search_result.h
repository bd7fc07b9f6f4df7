#pragma once
// What a content search finds: the matches of one file, line by line.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace Kest::Core::Query {

struct LineMatch {
  int32_t Line = 0;  // from 1
  // The whole line, without its line feed and one carriage return before it.
  std::string Text;
  // UTF-16 offsets into Text, End exclusive; Start == End for an empty match.
  int32_t Start = 0;
  int32_t End = 0;

  int32_t Column() const { return Start + 1; }
  // "LineMatch { Line = 3, Text = ..., Start = 0, End = 2, Column = 1 }"
  std::string ToString() const;
  bool operator==(const LineMatch&) const = default;
};

struct FileResult {
  std::string Path;  // exactly as stored in the index
  // Never above the per-file maximum of the search.
  int32_t Count = 0;
  // In text order; empty when the search did not collect lines.
  std::vector<LineMatch> Matches;

  // Distinct lines among Matches, which come in line order.
  int32_t MatchingLines() const;
  // "FileResult { Path = ..., Count = 2, Matches = [...], MatchingLines = 1 }"
  std::string ToString() const;
  bool operator==(const FileResult&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LineMatch& match);
std::ostream& operator<<(std::ostream& out, const FileResult& result);

}  // namespace Kest::Core::Query
