#pragma once
// What a content search finds: the matches of one file, line by line.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace Kest::Core::Query {

// The text of one line, made once and shared by every match on it, so that
// memory grows with the lines that match, not with matches times line
// length. Compares by value.
class LineText {
 public:
  LineText() = default;
  LineText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
  LineText(std::string_view text) : LineText(std::string(text)) {}
  LineText(const char* text) : LineText(std::string(text)) {}

  operator std::string_view() const {
    return text_ ? std::string_view(*text_) : std::string_view();
  }
  bool operator==(const LineText& other) const {
    return std::string_view(*this) == std::string_view(other);
  }

 private:
  std::shared_ptr<const std::string> text_;
};

struct LineMatch {
  int32_t Line = 0;  // from 1
  // The whole line, without its line feed and one carriage return before it.
  LineText Text;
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
  // Distinct lines holding a counted match, also when Matches was not kept.
  int32_t MatchingLines = 0;

  // "FileResult { Path = ..., Count = 2, Matches = [...], MatchingLines = 1 }"
  std::string ToString() const;
  bool operator==(const FileResult&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LineMatch& match);
std::ostream& operator<<(std::ostream& out, const FileResult& result);

}  // namespace Kest::Core::Query
