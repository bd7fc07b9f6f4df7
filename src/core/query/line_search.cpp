#include "core/query/line_search.h"

namespace Kest::Core::Query {

LineSearch::LineSearch(const SearchRegex& regex, const LiteralFinder* line_filter,
                       std::string_view text)
    : regex_(regex),
      line_filter_(line_filter),
      text_(text),
      matcher_(regex),
      whole_text_(!line_filter && regex.CanSearchWholeText(text)) {}

std::optional<TextLine> LineSearch::NextCandidate(std::size_t begin) {
  if (begin >= text_.size()) return std::nullopt;
  std::optional<std::size_t> start = NextPossibleStart(begin);
  if (!start) return std::nullopt;
  // Straight to the line where it lies: no line before it has a match.
  if (*start > begin) {
    std::size_t feed = text_.rfind('\n', *start - 1);
    if (feed != std::string_view::npos && feed >= begin) begin = feed + 1;
  }
  // An empty match after the final line feed is in no line.
  if (begin >= text_.size()) return std::nullopt;
  return TextLine::StartingAt(text_, begin);
}

std::optional<std::size_t> LineSearch::NextPossibleStart(std::size_t from) {
  if (whole_text_) {
    auto match = MatchInText(from);
    return match ? std::optional(match->Start) : std::nullopt;
  }
  if (line_filter_) {
    auto found = line_filter_->Find(text_, from);
    return found ? std::optional(found->Start) : std::nullopt;
  }
  return from;
}

std::optional<LineSearch::Span> LineSearch::MatchInText(std::size_t from) {
  if (ahead_ && ahead_->Start >= from) return ahead_;
  // Matches that abut, as those of a class of single characters do, cost
  // one pass each this way, and a run of them ends with one wasted try.
  std::optional<Span> next;
  if (ahead_ && ahead_->Start == previous_end_ && ahead_->End == from) {
    next = matcher_.FindInTextAt(text_, from);
  }
  if (!next) next = matcher_.FindInText(text_, from);
  previous_end_ = ahead_ ? ahead_->End : std::string_view::npos;
  ahead_ = next;
  return ahead_;
}

std::optional<LineSearch::Span> LineSearch::FindInLine(const TextLine& line, std::size_t from) {
  if (whole_text_) {
    // A match in the whole text that ends within the line is usually the
    // line's own; one that begins past the line proves the line has none.
    std::size_t end = line.Begin + line.Text.size();
    auto ahead = MatchInText(line.Begin + from);
    if (!ahead || ahead->Start > end) return std::nullopt;
    if (ahead->End <= end) {
      Span span{ahead->Start - line.Begin, ahead->End - line.Begin};
      if (regex_.IsLineMatch(line.Text, span)) return span;
    }
  }
  return matcher_.Find(line.Text, from);
}

}  // namespace Kest::Core::Query
