#pragma once
// LineSearch: a regex run over a text of many lines, one line at a time, in
// its two steps: the next line that may hold a match, and the matches of a
// line that count. Each line is the expression's whole subject, so ^ and $
// match at its ends and no match spans two lines. Offsets are bytes. One
// instance serves one text on one thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/query/literal_finder.h"
#include "core/query/search_regex.h"
#include "core/text/text_compare.h"

namespace Kest::Core::Query {

// A line of a text: up to the next line feed or the end of the text, one
// carriage return before that left out. A text that ends with a line feed
// has no empty line after it; a lone carriage return breaks no line.
struct TextLine {
  std::size_t Begin = 0;
  std::string_view Text;
  // Where the following line begins: past the line feed, or the text's end.
  std::size_t Next = 0;

  // Inline: the plain-substring search makes one for each line it reports.
  static TextLine StartingAt(std::string_view text, std::size_t begin) {
    std::size_t end = text.find('\n', begin);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    if (end > begin && text[end - 1] == '\r') --end;
    return {begin, text.substr(begin, end - begin), next};
  }
};

class LineSearch {
 public:
  using Span = SearchRegex::Span;

  // line_filter, when given, is a text that every matching line holds; it
  // and regex outlive the search.
  LineSearch(const SearchRegex& regex, const LiteralFinder* line_filter, std::string_view text);

  // The first line that begins at or after begin (a line's start) and may
  // hold a match; none when no later line can. The lines passed over hold
  // none.
  std::optional<TextLine> NextCandidate(std::size_t begin);

  // How often ForEachMatch calls its checkpoint: every so many attempts at
  // a match, counted across the lines of the search.
  static constexpr int32_t CheckpointAttempts = 4096;

  // Hands each match of line that counts to on_match, in order, as offsets
  // in the line, at most limit (at least 1) of them, and returns how many:
  // every match with text, or, on a line without any, its first empty
  // match. The next attempt after an empty match begins one character
  // later. Nothing is kept per match, so a line of any number of them costs
  // no memory. checkpoint is called before every CheckpointAttempts-th
  // attempt, between two matches: inside one long line as well, it may
  // throw to stop. Throws Text::RegexTimeoutError from the backtracking
  // engine.
  template <typename OnMatch, typename Checkpoint>
  int32_t ForEachMatch(const TextLine& line, int32_t limit, OnMatch&& on_match,
                       Checkpoint&& checkpoint) {
    int32_t count = 0;
    std::optional<std::size_t> first_empty;
    for (std::size_t from = 0; from <= line.Text.size();) {
      if (++attempts_ == CheckpointAttempts) {
        attempts_ = 0;
        checkpoint();
      }
      auto match = FindInLine(line, from);
      if (!match) break;
      if (match->End > match->Start) {
        on_match(*match);
        if (++count >= limit) break;
        from = match->End;
        continue;
      }
      if (!first_empty) first_empty = match->Start;
      from = match->Start;
      if (from == line.Text.size()) break;
      Text::NextCodePoint(line.Text, from);
    }
    if (count == 0 && first_empty) {
      on_match(Span{*first_empty, *first_empty});
      count = 1;
    }
    return count;
  }

  // Whether line holds a match, an empty one included: whether Matches
  // would give any, without looking past the first.
  bool HasMatch(const TextLine& line) { return FindInLine(line, 0).has_value(); }

 private:
  // Where the next match may begin, at or after from: the whole text's next
  // match, or the next filter hit, or from itself when neither narrows it.
  std::optional<std::size_t> NextPossibleStart(std::size_t from);
  // The first match in the whole text at or after from.
  std::optional<Span> MatchInText(std::size_t from);
  // The line's first match at or after from, as offsets in the line.
  std::optional<Span> FindInLine(const TextLine& line, std::size_t from);

  const SearchRegex& regex_;
  const LiteralFinder* line_filter_;
  std::string_view text_;
  SearchRegex::Matcher matcher_;
  // Whether the expression runs over the whole text at once to find the
  // lines to try, which is far cheaper than a call per line; only without a
  // line filter, which is cheaper still.
  bool whole_text_;
  // With whole_text_: the last answer of MatchInText, kept until the search
  // passes its start.
  std::optional<Span> ahead_;
  // Where the answer of MatchInText before ahead_ ended: when ahead_ begins
  // there, the matches abut, and the next is looked for first where ahead_
  // ends.
  std::size_t previous_end_ = std::string_view::npos;
  int32_t attempts_ = 0;  // since the last checkpoint
};

}  // namespace Kest::Core::Query
