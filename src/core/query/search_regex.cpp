#include "core/query/search_regex.h"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "core/query/unicode_classes.h"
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
                                            std::size_t start) {
  re2::StringPiece match;
  if (!regex.Match(text, start, text.size(), re2::RE2::UNANCHORED, &match, 1)) {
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
  std::optional<SpelledClasses> linear = SpellOutClasses(expression, ClassDialect::Linear);
  std::optional<SpelledClasses> backtracking = SpellOutClasses(wrapped, ClassDialect::Backtracking);
  // What cannot be spelled out keeps each engine's own meaning, PCRE2's
  // Unicode one beyond ASCII.
  bool spelled = linear && backtracking;
  std::string linear_text = spelled ? linear->Expression : std::string(expression);
  Text::Pcre2Regex::Options backtracking_options{
      .IgnoreCase = ignore_case, .UnicodeClasses = !spelled, .Timeout = backtracking_timeout};
  auto compile_backtracking = [&] {
    try {
      return std::make_unique<Text::Pcre2Regex>(spelled ? backtracking->Expression : wrapped,
                                                backtracking_options);
    } catch (const Text::RegexParseError&) {
      if (!spelled) throw;
      // The message must point into the user's own text.
      Text::Pcre2Regex own(wrapped, backtracking_options);
      throw;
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
  if (!linear_->ok()) {
    linear_.reset();
    engine_ = Engine::Backtracking;
    backtracking_ = compile_backtracking();
    return;
  }
  if (whole_word) {
    re2::RE2::Options longest = options;
    longest.set_longest_match(true);
    longest_ = std::make_unique<re2::RE2>(linear_text, longest);
  }
  if (!spelled || linear->HasBoundary) {
    try {
      backtracking_ = compile_backtracking();
      engine_ = Engine::Mixed;
    } catch (const Text::RegexParseError&) {
      // Only RE2 reads it: RE2's ASCII boundaries are the best there is.
    }
  }
  if (SurvivesMultiline(expression)) {
    auto multiline = std::make_unique<re2::RE2>("(?m)" + linear_text, options);
    if (multiline->ok()) multiline_ = std::move(multiline);
    has_dollar_ = expression.find('$') != std::string_view::npos;
  }
}

SearchRegex::~SearchRegex() = default;

SearchRegex::Matcher::Matcher(const SearchRegex& regex) : regex_(regex) {}

SearchRegex::Matcher::~Matcher() {
  if (!linear_) return;
  std::lock_guard lock(regex_.spare_mutex_);
  regex_.spare_.push_back(std::move(linear_));
}

std::optional<SearchRegex::Span> SearchRegex::Matcher::Find(std::string_view line,
                                                            std::size_t start) {
  Engine engine = regex_.engine_;
  if (engine == Engine::Linear || (engine == Engine::Mixed && IsAscii(line))) {
    if (!linear_) {
      std::lock_guard lock(regex_.spare_mutex_);
      if (regex_.spare_.empty()) {
        linear_ = std::make_unique<re2::RE2>(regex_.linear_->pattern(), regex_.linear_->options());
      } else {
        linear_ = std::move(regex_.spare_.back());
        regex_.spare_.pop_back();
      }
    }
    return regex_.whole_word_ ? FindWholeWord(line, start) : FindLinear(*linear_, line, start);
  }
  if (!backtracking_) backtracking_.emplace(*regex_.backtracking_);
  return backtracking_->Find(line, start);
}

// Each match of the expression in turn, until one begins and ends at a word
// boundary: linear per attempt, where a backtracking \b(?:...)\b could take
// any time.
std::optional<SearchRegex::Span> SearchRegex::Matcher::FindWholeWord(std::string_view line,
                                                                     std::size_t start) {
  for (std::size_t from = start; from <= line.size();) {
    std::optional<Span> match = FindLinear(*linear_, line, from);
    if (!match) return std::nullopt;
    if (IsWordBoundary(line, match->Start)) {
      if (IsWordBoundary(line, match->End)) return match;
      re2::StringPiece longest;
      if (regex_.longest_->Match(line, match->Start, line.size(), re2::RE2::ANCHOR_START, &longest,
                                 1)) {
        std::size_t end = static_cast<std::size_t>(longest.data() - line.data()) + longest.size();
        if (IsWordBoundary(line, end)) return Span{match->Start, end};
      }
    }
    if (match->Start == line.size()) return std::nullopt;
    from = match->Start;
    Text::NextCodePoint(line, from);
  }
  return std::nullopt;
}

bool SearchRegex::IsLineMatch(std::string_view line, Span span) const {
  return !whole_word_ || (IsWordBoundary(line, span.Start) && IsWordBoundary(line, span.End));
}

bool SearchRegex::CanSearchWholeText(std::string_view text) const {
  // RE2's $ ends a line only at a line feed, while a line here also leaves
  // out the carriage return before it.
  if (!multiline_ || (has_dollar_ && text.find('\r') != std::string_view::npos)) return false;
  // Mixed: RE2 speaks for every line only when no line goes to PCRE2.
  return engine_ != Engine::Mixed || IsAscii(text);
}

std::optional<SearchRegex::Span> SearchRegex::FindInText(std::string_view text,
                                                         std::size_t from) const {
  return FindLinear(*multiline_, text, from);
}

}  // namespace Kest::Core::Query
