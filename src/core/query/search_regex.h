#pragma once
// The compiled expression of a regex search. RE2 runs it in linear time when
// it can; what RE2 refuses (look-around, back-references, atomic groups,
// conditionals), and repetitions of what can match nothing, which the two
// engines end by different rules (empty_repeats.h), run on PCRE2 under a
// per-match time-out.
//
// \w, \d, \s and their negations mean the same in both engines and on every
// line (unicode_classes.h). Whole words are "\b(?:" expression ")\b". RE2
// reads \b and \B by ASCII, which on a line of ASCII alone is the Unicode
// meaning; lines beyond ASCII take RE2 with the tests made on the characters
// around its matches when they stand only at the edges (word_edges.h), and
// PCRE2 otherwise.

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "core/text/pcre2_regex.h"

namespace re2 {
class RE2;
}

namespace Kest::Core::Query {

struct WordEdges;

class SearchRegex {
 public:
  enum class Engine {
    Linear,        // RE2 alone
    Backtracking,  // PCRE2 alone, under the time-out
    Mixed,         // RE2 on ASCII lines, PCRE2 on the others (for \b and \B)
  };
  using Span = Text::Pcre2Regex::Span;

  // Throws Text::RegexParseError with PCRE2's message when neither engine
  // takes the expression.
  // With whole_word a match must begin and end at a word boundary, as
  // "\b(?:" expression ")\b" would.
  SearchRegex(std::string_view expression, bool ignore_case, bool whole_word,
              std::chrono::milliseconds backtracking_timeout);
  ~SearchRegex();
  SearchRegex(const SearchRegex&) = delete;
  SearchRegex& operator=(const SearchRegex&) = delete;

  Engine Kind() const { return engine_; }

  // Whether an inline flag group such as (?i), (?-i) or (?si:...) may name
  // the flag; a false alarm only costs speed.
  static bool MayUseInlineFlag(std::string_view expression, char flag);

  // Matches on one thread; takes the backtracking engine's scratch space
  // when first needed and keeps it for a run of lines. RE2 is borrowed as a
  // copy of its own: threads sharing one RE2 contend for its DFA cache's
  // lock on every call, which costs more than matching a short line.
  class Matcher {
   public:
    explicit Matcher(const SearchRegex& regex);
    ~Matcher();
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;

    // The first match in line that begins at or after start (a byte offset
    // on a code-point boundary); the line is the whole subject, so ^ and $
    // match at its ends. Throws Text::RegexTimeoutError from the
    // backtracking engine.
    std::optional<Span> Find(std::string_view line, std::size_t start);

    // The first match in the whole text that begins at or after from, with
    // ^ and $ at every line feed, for a text CanSearchWholeText accepts. A
    // line's own match at some place is also a match here, so no line before
    // the result's line has a match at or after from; and a result that ends
    // within its line (before a carriage return that ends it) is exactly the
    // match that line gives. A result that runs past its line's end proves
    // nothing about that line.
    std::optional<Span> FindInText(std::string_view text, std::size_t from);

    // FindInText's answer when it begins at from itself, found in one pass
    // forward where FindInText also runs backward to learn where its match
    // begins; none when no match begins at from.
    std::optional<Span> FindInTextAt(std::string_view text, std::size_t from);

   private:
    std::optional<Span> FindAtEdges(std::string_view line, std::size_t start);
    std::size_t InnerEnd(std::string_view line, std::size_t start, std::size_t end);
    const re2::RE2& Multiline();

    const SearchRegex& regex_;
    std::unique_ptr<re2::RE2> linear_;
    std::unique_ptr<re2::RE2> edges_;
    std::unique_ptr<re2::RE2> edges_at_start_;
    std::unique_ptr<re2::RE2> multiline_;
    std::optional<Text::Pcre2Regex::Matcher> backtracking_;
  };

  // Searching a whole text of many lines at once is far cheaper than a call
  // per line. Whether Matcher::FindInText may be asked about this text: RE2
  // matches all of its lines, and the expression means the same over the
  // whole text.
  bool CanSearchWholeText(std::string_view text) const;
  // Whether a Matcher::FindInText result that ends within its line, as the span of
  // the line given, is that line's match. For whole words FindInText looks
  // for the expression alone: its match is the line's when it begins and
  // ends a word (no match begins before it, and no preferred one ends a
  // word); otherwise Matcher::Find looks further.
  bool IsLineMatch(std::string_view line, Span span) const;

 private:
  // The expression between what RE2 consumes for the tests at its edges
  // (word_edges.h): the character before and the one after. A line's start
  // passes a leading test that wants no word character before, tried with
  // AtStart anchored there; its end passes a trailing one as "$".
  struct EdgeProgram {
    std::unique_ptr<re2::RE2> Regex;
    // Without the leading character; none unless a line's start can pass.
    std::unique_ptr<re2::RE2> AtStart;
    // AtStart with the expression as group 1, for a match that ends the line
    // with a character its trailing part may have consumed or "$" passed by.
    std::unique_ptr<re2::RE2> Captured;
    bool Leading = false, Trailing = false;
    bool WordBefore = false, WordAfter = false;
    bool LastIsWord = false;
  };

  static EdgeProgram CompileEdges(const WordEdges& edges, std::string_view inner, bool ignore_case);

  Engine engine_ = Engine::Linear;
  bool whole_word_ = false;
  // Whether linear_ is right on ASCII lines only, as it reads \b or \B (or
  // classes that could not be spelled out) by ASCII: the other lines take
  // edges_ when there is one, else backtracking_.
  bool ascii_lines_only_ = false;
  std::unique_ptr<re2::RE2> linear_;
  EdgeProgram edges_;
  // The same expression, without the boundaries of whole words, over a
  // text of many lines, ^ and $ at every line feed; right on ASCII texts
  // only when text_ascii_only_.
  std::unique_ptr<re2::RE2> multiline_;
  bool text_ascii_only_ = false;
  bool has_dollar_ = false;
  std::unique_ptr<Text::Pcre2Regex> backtracking_;
  // Copies of linear_, edges_.Regex, edges_.AtStart and multiline_ that no
  // Matcher holds now. edges_.Captured is rarely asked and is shared.
  mutable std::mutex spare_mutex_;
  mutable std::vector<std::unique_ptr<re2::RE2>> spare_;
  mutable std::vector<std::unique_ptr<re2::RE2>> spare_edges_;
  mutable std::vector<std::unique_ptr<re2::RE2>> spare_edges_at_start_;
  mutable std::vector<std::unique_ptr<re2::RE2>> spare_multiline_;
};

}  // namespace Kest::Core::Query
