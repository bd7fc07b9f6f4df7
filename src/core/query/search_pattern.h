#pragma once
// SearchPattern: the compiled pattern of `kest search` and `kest find`. It
// settles the case (smart case), chooses between a plain substring and a
// regular expression, carries the LiteralQuery that picks candidate files,
// and verifies text: a whole file line by line (Match) or a name (FirstMatch).
// Immutable once made; one instance serves many threads at once.
//
// Offsets are bytes inside; what leaves through LineMatch and FirstMatch
// counts UTF-16 units.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/query/literal_finder.h"
#include "core/query/literal_query.h"
#include "core/query/search_regex.h"
#include "core/query/search_result.h"

namespace Kest::Core::Query {

enum class CaseMode : int32_t {
  Smart = 0,  // ignore case unless the pattern holds an upper-case letter
  Insensitive = 1,
  Sensitive = 2,
};

class SearchPattern {
 public:
  enum class StringComparison { Ordinal, OrdinalIgnoreCase };

  // A pattern without any of these is a plain substring; } and ] are not in it.
  static constexpr std::string_view MetaCharacters = "\\*+?|{[()^$.";
  static constexpr std::chrono::milliseconds BacktrackingTimeout{2000};

  // FirstMatch's answer, in UTF-16 units.
  struct Hit {
    bool Found = false;
    int32_t Start = 0;
    int32_t Length = 0;
    bool operator==(const Hit&) const = default;
  };

  // Throws std::invalid_argument "invalid regex: <engine message>", with the
  // engine's Text::RegexParseError nested, when no engine parses it; and
  // "the pattern is not valid UTF-8 (at byte <n>)" in every mode for bytes
  // that are not UTF-8.
  static SearchPattern Create(std::string_view pattern, bool fixed_strings, CaseMode case_mode,
                              bool whole_word);

  // The compiled expression, or none in plain-substring mode.
  const SearchRegex* Expression() const { return expression_.get(); }
  // The plain substring, or none in regex mode.
  const std::optional<std::string>& LiteralText() const { return literal_text_; }
  const LiteralQuery& Query() const { return query_; }
  StringComparison Comparison() const { return comparison_; }

  // Called by Match every few thousand matches or attempts at one, so that
  // one long line is no single step to its caller: it may throw to stop,
  // and may take the matches out of sink (their line numbers count from
  // text's start).
  using Checkpoint = std::function<void()>;

  // Counts the matches in text, at most max, appending one LineMatch per
  // counted match to sink when there is one (the matches of a line share its
  // text), and adding the lines that hold a counted match to lines when
  // given. Without a sink nothing is held per match. Throws
  // Text::RegexTimeoutError when a backtracking match runs out of time.
  int32_t Match(std::string_view text, int32_t max, std::vector<LineMatch>* sink,
                int32_t* lines = nullptr, const Checkpoint& checkpoint = {}) const;

  // The lines of text that hold a match, as Match would add them to lines
  // with no maximum; a line's first match settles it, so its other matches
  // are never looked for. Throws as Match does.
  int32_t CountMatchingLines(std::string_view text) const;

  // The first match in a name or path, an empty one included. Throws
  // Text::RegexTimeoutError as Match does.
  Hit FirstMatch(std::string_view text) const;

  // The pattern without its * and ?, when it holds any.
  static std::optional<std::string> WildcardText(std::string_view pattern);

  // Whether the pattern holds an upper-case letter (Lu) that it means
  // literally: in a regex, escaped characters and \p{...} names do not count.
  static bool HasUpperCaseLiteral(std::string_view pattern, bool fixed_strings);

  SearchPattern(SearchPattern&&) noexcept;
  SearchPattern& operator=(SearchPattern&&) noexcept;
  ~SearchPattern();

 private:
  class LineCursor;

  SearchPattern() = default;
  int32_t MatchLiteral(std::string_view text, int32_t max, std::vector<LineMatch>* sink,
                       int32_t* lines, const Checkpoint& checkpoint) const;
  int32_t MatchLines(std::string_view text, int32_t max, std::vector<LineMatch>* sink,
                     int32_t* lines, const Checkpoint& checkpoint) const;
  static std::optional<LiteralFinder> LineFilter(std::string_view pattern, bool fixed_strings,
                                                 bool ignore_case);

  std::unique_ptr<SearchRegex> expression_;
  std::optional<std::string> literal_text_;
  std::optional<LiteralFinder> finder_;
  // Regex mode: a text every matching line holds, found ignoring case.
  std::optional<LiteralFinder> line_filter_;
  LiteralQuery query_;
  StringComparison comparison_ = StringComparison::Ordinal;
};

}  // namespace Kest::Core::Query
