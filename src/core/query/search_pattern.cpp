#include "core/query/search_pattern.h"

#include <utf8proc.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <stdexcept>

#include "core/query/case_forms.h"
#include "core/query/line_search.h"
#include "core/query/regex_literal_extractor.h"
#include "core/text/pcre2_regex.h"
#include "core/text/text_compare.h"
#include "core/text/utf8.h"

namespace Kest::Core::Query {
namespace {

bool IsUpperCaseLetter(int32_t code_point) {
  return code_point >= 0 && utf8proc_category(code_point) == UTF8PROC_CATEGORY_LU;
}

// Every character of text matching itself in both engines: a backslash
// before ASCII punctuation always means the character itself.
std::string Escape(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x80 && std::ispunct(static_cast<unsigned char>(c))) {
      escaped += '\\';
    }
    escaped += c;
  }
  return escaped;
}

// Counts UTF-16 units from the start of a line to ascending byte offsets in
// it, each part of the line counted once.
class Utf16Offsets {
 public:
  explicit Utf16Offsets(std::string_view line) : line_(line) {}
  int32_t At(std::size_t offset) {
    units_ += static_cast<int32_t>(Text::Utf16Length(line_.substr(offset_, offset - offset_)));
    offset_ = offset;
    return units_;
  }

 private:
  std::string_view line_;
  std::size_t offset_ = 0;
  int32_t units_ = 0;
};

// Numbers the lines at ascending byte offsets of a text, counting line feeds
// from the previous offset so that each part of the text is read once.
class LineNumbers {
 public:
  explicit LineNumbers(std::string_view text) : text_(text) {}

  // The number, from 1, of the line that holds offset.
  int32_t At(std::size_t offset) {
    line_ +=
        static_cast<int32_t>(std::count(text_.begin() + static_cast<std::ptrdiff_t>(offset_),
                                        text_.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
    offset_ = offset;
    return line_;
  }

 private:
  std::string_view text_;
  std::size_t offset_ = 0;
  int32_t line_ = 1;
};

}  // namespace

// Turns ascending byte offsets of the whole text into line matches.
class SearchPattern::LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text), numbers_(text), offsets_({}) {}

  LineMatch MatchAt(std::size_t start, std::size_t end) {
    int32_t number = numbers_.At(start);
    if (number != line_number_) {
      std::size_t feed = start == 0 ? std::string_view::npos : text_.rfind('\n', start - 1);
      Enter(number, TextLine::StartingAt(text_, feed == std::string_view::npos ? 0 : feed + 1));
    }
    return MatchOnLine(start, end);
  }

  // The same on a line the caller has found already, so that it is not
  // looked for again.
  LineMatch MatchAt(const TextLine& line, std::size_t start, std::size_t end) {
    int32_t number = numbers_.At(line.Begin);
    if (number != line_number_) Enter(number, line);
    return MatchOnLine(start, end);
  }

 private:
  void Enter(int32_t number, const TextLine& line) {
    line_number_ = number;
    line_begin_ = line.Begin;
    offsets_ = Utf16Offsets(line.Text);
    shared_text_ = LineText(line.Text);
  }

  LineMatch MatchOnLine(std::size_t start, std::size_t end) {
    int32_t first = offsets_.At(start - line_begin_);
    return {line_number_, shared_text_, first, offsets_.At(end - line_begin_)};
  }

  std::string_view text_;
  LineNumbers numbers_;
  // The line of the previous match, and the UTF-16 count along it.
  int32_t line_number_ = 0;
  std::size_t line_begin_ = 0;
  LineText shared_text_;
  Utf16Offsets offsets_;
};

SearchPattern::SearchPattern(SearchPattern&&) noexcept = default;
SearchPattern& SearchPattern::operator=(SearchPattern&&) noexcept = default;
SearchPattern::~SearchPattern() = default;

SearchPattern SearchPattern::Create(std::string_view pattern, bool fixed_strings,
                                    CaseMode case_mode, bool whole_word) {
  // Text and names are matched as UTF-8; such a pattern could only ever
  // match nothing, or fail in one engine and not in another.
  if (std::size_t valid = Text::ValidUtf8Prefix(pattern); valid < pattern.size()) {
    throw std::invalid_argument("the pattern is not valid UTF-8 (at byte " +
                                std::to_string(valid + 1) + ")");
  }
  bool ignore_case = case_mode == CaseMode::Insensitive ||
                     (case_mode == CaseMode::Smart && !HasUpperCaseLiteral(pattern, fixed_strings));
  SearchPattern result;
  result.comparison_ =
      ignore_case ? StringComparison::OrdinalIgnoreCase : StringComparison::Ordinal;
  result.query_ =
      fixed_strings ? LiteralQuery::Text(pattern) : RegexLiteralExtractor::Extract(pattern);
  if (ignore_case || (!fixed_strings && SearchRegex::MayUseInlineFlag(pattern, 'i'))) {
    result.query_ = WithCaseForms(result.query_);
  }

  bool plain = (fixed_strings || pattern.find_first_of(MetaCharacters) == std::string_view::npos) &&
               !whole_word && !pattern.empty() &&
               pattern.find_first_of("\r\n") == std::string_view::npos;
  if (plain) {
    result.literal_text_ = std::string(pattern);
    result.finder_.emplace(pattern, ignore_case);
    return result;
  }

  result.line_filter_ = LineFilter(pattern, fixed_strings, ignore_case);
  std::string expression = fixed_strings ? Escape(pattern) : std::string(pattern);
  try {
    result.expression_ =
        std::make_unique<SearchRegex>(expression, ignore_case, whole_word, BacktrackingTimeout);
  } catch (const Text::RegexParseError& error) {
    std::throw_with_nested(std::invalid_argument(std::string("invalid regex: ") + error.what()));
  }
  return result;
}

// A match lies within one line and holds every literal the extractor
// requires, so a line without the longest of them needs no regex. Found
// ignoring case through the upper-case mapping, as the extractor merges
// literals that differ only so. When the regex itself ignores case, its
// engines fold letters more widely than that mapping (K and the Kelvin
// sign): only a literal without letters is safe then.
std::optional<LiteralFinder> SearchPattern::LineFilter(std::string_view pattern, bool fixed_strings,
                                                       bool ignore_case) {
  LiteralQuery query =
      fixed_strings ? LiteralQuery::Text(pattern, 1) : RegexLiteralExtractor::Extract(pattern, 1);
  const LiteralQuery::Literal* best = query.As<LiteralQuery::Literal>();
  if (auto parts = query.As<LiteralQuery::And>()) {
    for (const LiteralQuery& part : parts->Parts) {
      auto literal = part.As<LiteralQuery::Literal>();
      if (literal && (!best || literal->Text.size() > best->Text.size())) best = literal;
    }
  }
  if (!best) return std::nullopt;
  // Nothing but itself has the upper case of an ASCII character that is no
  // letter: such a literal is found faster as it is.
  bool caseless = std::all_of(best->Text.begin(), best->Text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80 && !std::isalpha(static_cast<unsigned char>(c));
  });
  bool folds = ignore_case || (!fixed_strings && SearchRegex::MayUseInlineFlag(pattern, 'i'));
  if (folds && !caseless) return std::nullopt;
  return LiteralFinder(best->Text, !caseless);
}

int32_t SearchPattern::Match(std::string_view text, int32_t max, std::vector<LineMatch>* sink,
                             int32_t* lines, const Checkpoint& checkpoint) const {
  if (text.empty() || max < 1) return 0;
  return finder_ ? MatchLiteral(text, max, sink, lines, checkpoint)
                 : MatchLines(text, max, sink, lines, checkpoint);
}

int32_t SearchPattern::MatchLiteral(std::string_view text, int32_t max,
                                    std::vector<LineMatch>* sink, int32_t* lines,
                                    const Checkpoint& checkpoint) const {
  int32_t count = 0;
  LineCursor cursor(text);
  std::size_t line_end = 0;  // of the line of the last hit
  for (std::size_t from = 0;;) {
    auto hit = finder_->Find(text, from);
    if (!hit) return count;
    ++count;
    if (lines && (count == 1 || hit->Start > line_end)) {
      ++*lines;
      line_end = std::min(text.find('\n', hit->Start), text.size());
    }
    if (sink) sink->push_back(cursor.MatchAt(hit->Start, hit->End));
    if (count >= max) return count;
    if (checkpoint && count % LineSearch::CheckpointAttempts == 0) checkpoint();
    // Occurrences never overlap.
    from = hit->End;
  }
}

int32_t SearchPattern::MatchLines(std::string_view text, int32_t max, std::vector<LineMatch>* sink,
                                  int32_t* lines, const Checkpoint& checkpoint) const {
  LineSearch search(*expression_, line_filter_ ? &*line_filter_ : nullptr, text);
  LineCursor cursor(text);
  int32_t count = 0;
  for (auto line = search.NextCandidate(0); line; line = search.NextCandidate(line->Next)) {
    const int32_t found = search.ForEachMatch(
        *line, max - count,
        [&](const SearchRegex::Span& match) {
          if (!sink) return;
          sink->push_back(cursor.MatchAt(*line, line->Begin + match.Start, line->Begin + match.End));
        },
        [&] {
          if (checkpoint) checkpoint();
        });
    if (found == 0) continue;
    count += found;
    if (lines) ++*lines;
    if (count >= max) break;
  }
  return count;
}

int32_t SearchPattern::CountMatchingLines(std::string_view text) const {
  int32_t count = 0;
  if (finder_) {
    for (std::size_t from = 0; from < text.size();) {
      auto hit = finder_->Find(text, from);
      if (!hit) break;
      ++count;
      // The literal holds no line feed: the next line is the next to try.
      from = std::min(text.find('\n', hit->End), text.size() - 1) + 1;
    }
    return count;
  }
  LineSearch search(*expression_, line_filter_ ? &*line_filter_ : nullptr, text);
  for (auto line = search.NextCandidate(0); line; line = search.NextCandidate(line->Next)) {
    if (search.HasMatch(*line)) ++count;
  }
  return count;
}

SearchPattern::Hit SearchPattern::FirstMatch(std::string_view text) const {
  std::optional<Text::Pcre2Regex::Span> match;
  if (finder_) {
    if (auto hit = finder_->Find(text, 0)) match = Text::Pcre2Regex::Span{hit->Start, hit->End};
  } else if (Text::ValidUtf8Prefix(text) != text.size()) {
    // A byte that is not UTF-8 is one character to the expression, "." and
    // all; U+FFFD in its place counts one UTF-16 unit as well.
    return FirstMatch(Text::ReplaceEachInvalidByte(text));
  } else {
    match = SearchRegex::Matcher(*expression_).Find(text, 0);
  }
  if (!match) return {};
  Utf16Offsets offsets(text);
  int32_t start = offsets.At(match->Start);
  return {true, start, offsets.At(match->End) - start};
}

std::optional<std::string> SearchPattern::WildcardText(std::string_view pattern) {
  if (pattern.find_first_of("*?") == std::string_view::npos) return std::nullopt;
  std::string text(pattern);
  std::erase_if(text, [](char c) { return c == '*' || c == '?'; });
  return text;
}

bool SearchPattern::HasUpperCaseLiteral(std::string_view pattern, bool fixed_strings) {
  for (std::size_t i = 0; i < pattern.size();) {
    int32_t code_point = Text::NextCodePoint(pattern, i);
    if (fixed_strings || code_point != '\\') {
      if (IsUpperCaseLetter(code_point)) return true;
      continue;
    }
    if (i == pattern.size()) break;
    int32_t escaped = Text::NextCodePoint(pattern, i);
    if ((escaped == 'p' || escaped == 'P') && i < pattern.size() && pattern[i] == '{') {
      std::size_t close = pattern.find('}', i);
      if (close != std::string_view::npos) i = close + 1;
    }
  }
  return false;
}

}  // namespace Kest::Core::Query
