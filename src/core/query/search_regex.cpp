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

re2::RE2::Options LinearOptions(bool ignore_case) {
  re2::RE2::Options options;
  options.set_case_sensitive(!ignore_case);
  options.set_log_errors(false);
  // Only the whole match is ever asked for. Captures would make a program
  // of thousands of nested groups so large that RE2's DFA runs out of
  // memory and matching falls back to its far slower NFA.
  options.set_never_capture(true);
  return options;
}

bool IsAscii(std::string_view line) {
  return std::all_of(line.begin(), line.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

SearchRegex::EdgeProgram SearchRegex::CompileEdges(const WordEdges& edges, std::string_view inner,
                                                   bool ignore_case) {
  EdgeProgram program;
  program.Leading = edges.Leading;
  program.Trailing = edges.Trailing;
  program.WordBefore = edges.WordBefore();
  program.WordAfter = edges.WordAfter();
  program.LastIsWord = edges.LastIsWord;
  std::string before = edges.Leading ? WordClass(!program.WordBefore) : "";
  std::string after = !edges.Trailing     ? ""
                      : program.WordAfter ? WordClass(false)
                                          : "(?:" + WordClass(true) + "|$)";
  std::string body = "(?:" + std::string(inner) + ")";
  auto compile = [&](const std::string& text, bool captures) {
    re2::RE2::Options options = LinearOptions(ignore_case);
    options.set_never_capture(!captures);
    auto regex = std::make_unique<re2::RE2>(text, options);
    return regex->ok() ? std::move(regex) : nullptr;
  };
  program.Regex = compile(before + body + after, false);
  if (edges.Leading && !program.WordBefore) program.AtStart = compile(body + after, false);
  // A character that ends the line and that both "$" and the consumed
  // character could stand for is a word character or not by the kind the
  // match ends with; only a test that wants the same kind on both sides
  // leaves that open.
  if (edges.Trailing && !program.WordAfter && !program.LastIsWord) {
    program.Captured = compile("(" + body + ")" + after, true);
  }
  bool whole = program.Regex && (!edges.Leading || program.WordBefore || program.AtStart) &&
               (!edges.Trailing || program.WordAfter || program.LastIsWord || program.Captured);
  return whole ? std::move(program) : EdgeProgram{};
}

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

  re2::RE2::Options options = LinearOptions(ignore_case);
  linear_ = std::make_unique<re2::RE2>(linear_text, options);
  if (!linear_->ok() || RepeatsEmptyMatch(expression)) {
    linear_.reset();
    engine_ = Engine::Backtracking;
    backtracking_ = compile_backtracking();
    return;
  }
  ascii_lines_only_ = !spelled || linear->HasBoundary;
  if (ascii_lines_only_ && spelled) {
    std::optional<WordEdges> edges = ReadWordEdges(expression, whole_word);
    std::optional<SpelledClasses> inner =
        edges ? SpellOutClasses(edges->Inner, ClassDialect::Linear) : std::nullopt;
    if (inner && !inner->HasBoundary) {
      edges_ = CompileEdges(*edges, inner->Expression, ignore_case);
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
  if (edges_at_start_) regex_.spare_edges_at_start_.push_back(std::move(edges_at_start_));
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
// test and the character after it for a trailing one, unless "$" passed
// that at the line's end. A match at the line's start, where there is no
// character to consume, is AtStart's. Each attempt is one linear search.
std::optional<SearchRegex::Span> SearchRegex::Matcher::FindAtEdges(std::string_view line,
                                                                   std::size_t start) {
  const EdgeProgram& edges = regex_.edges_;
  std::optional<Span> match;
  if (edges.AtStart && start == 0) {
    if (!edges_at_start_) {
      edges_at_start_ = Borrow(*edges.AtStart, regex_.spare_mutex_, regex_.spare_edges_at_start_);
    }
    match = FindLinear(*edges_at_start_, line, 0, re2::RE2::ANCHOR_START);
  }
  if (!match) {
    // The character before start is the program's to consume.
    std::size_t from = edges.Leading && start > 0 ? PreviousCodePoint(line, start) : start;
    match = FindLinear(*edges_, line, from);
    if (!match) return std::nullopt;
    if (edges.Leading) Text::NextCodePoint(line, match->Start);
  }
  if (edges.Trailing) match->End = InnerEnd(line, match->Start, match->End);
  return match;
}

// Where the expression's own match ends within a match of the edge program
// that runs from start to end.
std::size_t SearchRegex::Matcher::InnerEnd(std::string_view line, std::size_t start,
                                           std::size_t end) {
  const EdgeProgram& edges = regex_.edges_;
  if (end < line.size() || edges.WordAfter) return PreviousCodePoint(line, end);
  std::size_t last = PreviousCodePoint(line, end);
  std::size_t at = last;
  bool last_is_word = IsWordCharacter(Text::NextCodePoint(line, at));
  // "$" passed: the consumed character would be no word character.
  if (last_is_word) return end;
  if (edges.LastIsWord) return last;
  re2::StringPiece groups[2];
  if (!edges.Captured->Match(line, start, line.size(), re2::RE2::ANCHOR_START, groups, 2)) {
    return end;  // not reached: the same match, with its group
  }
  return static_cast<std::size_t>(groups[1].data() + groups[1].size() - line.data());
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
