#pragma once
// What a content search finds: the matches of one file, line by line.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace Kest::Core::Query {

// The text of one line, made once and shared by every match on it, so that
// memory grows with the lines that match, not with matches times line
// length. One block of the heap holds the text with its count of users: a
// search makes one for each matching line. Compares by value.
class LineText {
 public:
  LineText() = default;
  LineText(std::string_view text) : size_(text.size()) {
    if (text.empty()) return;
    std::shared_ptr<char[]> bytes = std::make_shared_for_overwrite<char[]>(text.size());
    std::memcpy(bytes.get(), text.data(), text.size());
    text_ = std::move(bytes);
  }
  LineText(const std::string& text) : LineText(std::string_view(text)) {}
  LineText(const char* text) : LineText(std::string_view(text)) {}

  operator std::string_view() const { return std::string_view(text_.get(), size_); }
  bool operator==(const LineText& other) const {
    return std::string_view(*this) == std::string_view(other);
  }

 private:
  std::shared_ptr<const char[]> text_;
  std::size_t size_ = 0;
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
