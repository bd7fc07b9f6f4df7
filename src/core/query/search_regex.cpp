#include "core/query/search_regex.h"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "core/query/empty_repeats.h"
#include "core/query/unicode_classes.h"
#include "core/query/word_edges.h"
#include "core/text/text_compare.h"

namespace Kest::Core::Query {
namespace {

// Whether the expression means the same over a whole text with ^ and $ at
// line feeds as over each line by itself, give or take matches that cross a
// line feed (the lines are checked one by one afterwards). \A, \z and a flag
// group that may turn multi-line mode off break that.
bool SurvivesMultiline(std::string_view expression) {
  if (expression.find("\\A") != std::string_view::npos) return false;
  if (expression.find("\\z") != std::string_view::npos) return false;
  return !SearchRegex::MayUseInlineFlag(expression, 'm');
}

std::optional<SearchRegex::Span> FindLinear(const re2::RE2& regex, std::string_view text,
                                            std::size_t start,
                                            re2::RE2::Anchor anchor = re2::RE2::UNANCHORED) {
  re2::StringPiece match;
  if (!regex.Match(text, start, text.size(), anchor, &match, 1)) {
    return std::nullopt;
  }
  auto begin = static_cast<std::size_t>(match.data() - text.data());
  return SearchRegex::Span{begin, begin + match.size()};
}

bool IsAscii(std::string_view line) {
  return std::all_of(line.begin(), line.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

bool SearchRegex::MayUseInlineFlag(std::string_view expression, char flag) {
  for (std::size_t at = expression.find("(?"); at != std::string_view::npos;
       at = expression.find("(?", at + 2)) {
    std::size_t end = at + 2;
    while (end < expression.size() && (std::isalpha(static_cast<unsigned char>(expression[end])) ||
                                       expression[end] == '-' || expression[end] == '^')) {
      ++end;
    }
    if (expression.substr(at + 2, end - at - 2).find(flag) != std::string_view::npos) return true;
  }
  return false;
}

SearchRegex::SearchRegex(std::string_view expression, bool ignore_case, bool whole_word,
                         std::chrono::milliseconds backtracking_timeout)
    : whole_word_(whole_word) {
  std::string wrapped =
      whole_word ? "\\b(?:" + std::string(expression) + ")\\b" : std::string(expression);
  std::optional<SpelledClasses> linear = SpellOutClasses(wrapped, ClassDialect::Linear);
  std::optional<SpelledClasses> backtracking =
      SpellOutClasses(wrapped, ClassDialect::Backtracking, ignore_case);
  // What cannot be spelled out keeps each engine's own meaning, PCRE2's
  // Unicode one beyond ASCII.
  bool spelled = linear && backtracking;
  std::string linear_text = spelled ? linear->Expression : wrapped;
  Text::Pcre2Regex::Options backtracking_options{
      .IgnoreCase = ignore_case, .UnicodeClasses = !spelled, .Timeout = backtracking_timeout};
  auto compile_backtracking = [&] {
    try {
      return std::make_unique<Text::Pcre2Regex>(spelled ? backtracking->Expression : wrapped,
                                                backtracking_options);
    } catch (const Text::RegexParseError&) {
      if (!spelled) throw;
      // Spelled out, a repeated class can pass PCRE2's size limit: the
      // expression then keeps PCRE2's own reading. A fault of the user's
      // own text is reported on that text.
      Text::Pcre2Regex::Options own = backtracking_options;
      own.UnicodeClasses = true;
      return std::make_unique<Text::Pcre2Regex>(wrapped, own);
    }
  };

  re2::RE2::Options options;
  options.set_case_sensitive(!ignore_case);
  options.set_log_errors(false);
  // Only the whole match is ever asked for. Captures would make a program
  // of thousands of nested groups so large that RE2's DFA runs out of
  // memory and matching falls back to its far slower NFA.
  options.set_never_capture(true);
  linear_ = std::make_unique<re2::RE2>(linear_text, options);
  if (!linear_->ok() || RepeatsEmptyMatch(expression)) {
    linear_.reset();
    engine_ = Engine::Backtracking;
    backtracking_ = compile_backtracking();
    return;
  }
  ascii_lines_only_ = !spelled || linear->HasBoundary;
  if (ascii_lines_only_ && spelled) {
    if (std::optional<WordEdges> edges = ReadWordEdges(expression, whole_word)) {
      std::optional<SpelledClasses> inner = SpellOutClasses(edges->Inner, ClassDialect::Linear);
      std::string before = edges->FirstIsWord ? "(?:" + WordClass(true) + "|^)" : WordClass(false);
      std::string after = edges->LastIsWord ? "(?:" + WordClass(true) + "|$)" : WordClass(false);
      if (inner && !inner->HasBoundary) {
        auto regex =
            std::make_unique<re2::RE2>((edges->Leading ? before : "") + "(?:" + inner->Expression +
                                           ")" + (edges->Trailing ? after : ""),
                                       options);
        if (regex->ok()) {
          edges_ = {std::move(regex), edges->Leading, edges->Trailing, edges->FirstIsWord,
                    edges->LastIsWord};
        }
      }
    }
  }
  if (ascii_lines_only_ && !edges_.Regex) {
    try {
      backtracking_ = compile_backtracking();
      engine_ = Engine::Mixed;
    } catch (const Text::RegexParseError&) {
      // Only RE2 reads it: RE2's ASCII boundaries are the best there is.
      ascii_lines_only_ = false;
    }
  }
  // Whole words search the text for the expression alone: a line's match
  // is one of those, found as the first that begins and ends a word.
  std::optional<SpelledClasses> bare =
      whole_word ? SpellOutClasses(expression, ClassDialect::Linear) : linear;
  text_ascii_only_ = !spelled || !bare || bare->HasBoundary;
  if (SurvivesMultiline(expression)) {
    auto multiline = std::make_unique<re2::RE2>(
        "(?m)" + (spelled && bare ? bare->Expression : std::string(expression)), options);
    if (multiline->ok()) multiline_ = std::move(multiline);
    has_dollar_ = expression.find('$') != std::string_view::npos;
  }
}

SearchRegex::~SearchRegex() = default;

SearchRegex::Matcher::Matcher(const SearchRegex& regex) : regex_(regex) {}

SearchRegex::Matcher::~Matcher() {
  std::lock_guard lock(regex_.spare_mutex_);
  if (linear_) regex_.spare_.push_back(std::move(linear_));
  if (edges_) regex_.spare_edges_.push_back(std::move(edges_));
  if (multiline_) regex_.spare_multiline_.push_back(std::move(multiline_));
}

namespace {

// A copy of prototype for one Matcher, from spare when it holds one.
std::unique_ptr<re2::RE2> Borrow(const re2::RE2& prototype, std::mutex& mutex,
                                 std::vector<std::unique_ptr<re2::RE2>>& spare) {
  std::lock_guard lock(mutex);
  if (spare.empty()) return std::make_unique<re2::RE2>(prototype.pattern(), prototype.options());
  std::unique_ptr<re2::RE2> regex = std::move(spare.back());
  spare.pop_back();
  return regex;
}

// The offset where the character before offset begins.
std::size_t PreviousCodePoint(std::string_view text, std::size_t offset) {
  do {
    --offset;
  } while (offset > 0 && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80);
  return offset;
}

}  // namespace

std::optional<SearchRegex::Span> SearchRegex::Matcher::Find(std::string_view line,
                                                            std::size_t start) {
  Engine engine = regex_.engine_;
  if (engine != Engine::Backtracking && (!regex_.ascii_lines_only_ || IsAscii(line))) {
    if (!linear_) linear_ = Borrow(*regex_.linear_, regex_.spare_mutex_, regex_.spare_);
    return FindLinear(*linear_, line, start);
  }
  if (regex_.edges_.Regex) {
    if (!edges_) edges_ = Borrow(*regex_.edges_.Regex, regex_.spare_mutex_, regex_.spare_edges_);
    return FindAtEdges(line, start);
  }
  if (!backtracking_) backtracking_.emplace(*regex_.backtracking_);
  return backtracking_->Find(line, start);
}

// The edge program consumes the character before the match for a leading
// boundary, unless the match begins the line with a word character (the
// "^" branch), and the character after it for a trailing one, unless the
// match ends the line with a word character (the "$" branch). Each
// attempt is one linear search.
std::optional<SearchRegex::Span> SearchRegex::Matcher::FindAtEdges(std::string_view line,
                                                                   std::size_t start) {
  const EdgeProgram& edges = regex_.edges_;
  auto is_word_at = [&](std::size_t offset) {
    return IsWordCharacter(Text::NextCodePoint(line, offset));
  };
  // The character before start is the program's to consume.
  std::size_t from = edges.Leading && start > 0 ? PreviousCodePoint(line, start) : start;
  for (;;) {
    std::optional<Span> match = FindLinear(*edges_, line, from);
    if (!match) return std::nullopt;
    Span span = *match;
    if (edges.Leading && !(edges.FirstIsWord && span.Start == 0 && is_word_at(0))) {
      Text::NextCodePoint(line, span.Start);
    }
    if (edges.Trailing) {
      std::size_t last = PreviousCodePoint(line, span.End);
      if (!(edges.LastIsWord && span.End == line.size() && is_word_at(last))) span.End = last;
    }
    if (span.Start >= start) return span;
    // "^" gave a match before start; from start on it cannot.
    from = start;
  }
}

bool SearchRegex::IsLineMatch(std::string_view line, Span span) const {
  return !whole_word_ || (IsWordBoundary(line, span.Start) && IsWordBoundary(line, span.End));
}

bool SearchRegex::CanSearchWholeText(std::string_view text) const {
  // RE2's $ ends a line only at a line feed, while a line here also leaves
  // out the carriage return before it.
  if (!multiline_ || (has_dollar_ && text.find('\r') != std::string_view::npos)) return false;
  // RE2's boundaries speak for every line only when all are ASCII.
  return !text_ascii_only_ || IsAscii(text);
}

std::optional<SearchRegex::Span> SearchRegex::Matcher::FindInText(std::string_view text,
                                                                  std::size_t from) {
  return FindLinear(Multiline(), text, from);
}

std::optional<SearchRegex::Span> SearchRegex::Matcher::FindInTextAt(std::string_view text,
                                                                    std::size_t from) {
  return FindLinear(Multiline(), text, from, re2::RE2::ANCHOR_START);
}

const re2::RE2& SearchRegex::Matcher::Multiline() {
  if (!multiline_) {
    multiline_ = Borrow(*regex_.multiline_, regex_.spare_mutex_, regex_.spare_multiline_);
  }
  return *multiline_;
}

}  // namespace Kest::Core::Query
