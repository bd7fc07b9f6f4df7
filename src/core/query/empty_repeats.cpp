/*
 * Decides whether a regular expression repeats, more than once, a piece that can match the empty
 * string. One Reader walks the text with a shared cursor pos_: Alternation calls Sequence,
 * Sequence calls Atom and then Repetition for each piece, and Atom recurses into Group for
 * parentheses. Each call returns whether what it consumed can match empty. Repetition sets found_
 * when a repeating quantifier follows such a piece, and Read returns that flag once the whole text
 * is consumed.
 */
#include "core/query/empty_repeats.h"

#include <cctype>
#include <cstddef>
#include <optional>

#include "core/query/regex_count.h"

namespace Kest::Core::Query {
namespace {

// A recursive-descent read that tells, for each piece, whether it can
// match the empty string, and notes a repetition of such a piece.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool Read() {
    while (!AtEnd()) {
      Alternation();
      // A ")" without its "(": the engines report it.
      if (!AtEnd()) ++pos_;
    }
    return found_;
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  bool Next(std::string_view prefix) const { return text_.substr(pos_).starts_with(prefix); }

  bool Alternation() {
    bool empty = Sequence();
    while (!AtEnd() && text_[pos_] == '|') {
      ++pos_;
      // Sequence runs before the ||, so every branch is consumed even after one is known to be
      // empty.
      empty = Sequence() || empty;
    }
    return empty;
  }

  bool Sequence() {
    bool empty = true;
    while (!AtEnd() && text_[pos_] != '|' && text_[pos_] != ')') {
      // Atom and Repetition run before the &&, so the cursor always advances; with the operands
      // swapped, a false empty would skip them and the loop would never end.
      empty = Repetition(Atom()) && empty;
    }
    // A branch with no pieces, as in "a|", matches empty.
    return empty;
  }

  // The atom as repeated by a quantifier after it, if any.
  bool Repetition(bool empty) {
    if (AtEnd()) return empty;
    bool optional = false, many = false;
    char c = text_[pos_];
    if (c == '*' || c == '+' || c == '?') {
      ++pos_;
      optional = c != '+';
      many = c != '?';
    } else if (c == '{') {
      std::optional<RegexCount> count = ReadCount(text_, pos_);
      // Not a count: the brace is left for Atom to read as a literal, and the piece keeps its own
      // answer.
      if (!count) return empty;
      pos_ = count->End;
      auto at_most_one = [](std::string_view digits) {
        std::size_t first = digits.find_first_not_of('0');
        return first == std::string_view::npos || digits.substr(first) == "1";
      };
      // A least of all zeros, or none, makes the piece optional.
      optional = count->Least.find_first_not_of('0') == std::string_view::npos;
      // {n} and {n,m} run more than once unless their most is 0 or 1.
      std::string_view most = count->Ranged ? count->Most : count->Least;
      // E.g. {0,1} and {00} run at most once, {2} and {0,3} more than once, and {3,}, with an
      // empty Most, without bound.
      many = most.empty() || !at_most_one(most);
    } else {
      return empty;
    }
    // Lazy or possessive.
    if (!AtEnd() && (text_[pos_] == '?' || text_[pos_] == '+')) ++pos_;
    // E.g. (a?)+: the group can be empty through a?, and + repeats it.
    if (many && empty) found_ = true;
    return empty || optional;
  }

  bool Atom() {
    char c = text_[pos_];
    switch (c) {
      case '(': ++pos_; return Group();
      case '[': SkipClass(); return false;
      case '\\': return Escape();
      case '^':
      // Anchors match without consuming a character.
      case '$': ++pos_; return true;
      default: ++pos_; return false;
    }
  }

  // After "(".
  bool Group() {
    if (Next("?#")) {
      std::size_t close = text_.find(')', pos_);
      pos_ = close == std::string_view::npos ? text_.size() : close + 1;
      // A comment group consumes no text.
      return true;
    }
    bool assertion = false;
    if (Next("?=") || Next("?!")) {
      pos_ += 2;
      assertion = true;
    } else if (Next("?<=") || Next("?<!")) {
      pos_ += 3;
      assertion = true;
    } else if (Next("?<") || Next("?P<") || Next("?'")) {
      std::size_t close = text_.find_first_of(">'", pos_ + 2);
      pos_ = close == std::string_view::npos ? text_.size() : close + 1;
    } else if (Next("?>") || Next("?|")) {
      pos_ += 2;
    } else if (Next("?")) {
      // Flags: "(?i)" alone sets them for the rest of the enclosing group,
      // "(?i:" opens one.
      std::size_t at = pos_ + 1;
      while (at < text_.size() && (std::isalpha(static_cast<unsigned char>(text_[at])) ||
                                   text_[at] == '-' || text_[at] == '^')) {
        ++at;
      }
      // "(?i)" alone only sets flags and matches empty; with ":" it opens a group read below.
      if (at < text_.size() && text_[at] == ')') {
        pos_ = at + 1;
        return true;
      }
      if (at < text_.size() && text_[at] == ':') pos_ = at + 1;
    }
    bool empty = Alternation();
    if (!AtEnd()) ++pos_;
    // A lookaround matches empty whatever it holds.
    return empty || assertion;
  }

  // After "\": assertions and back-references may match the empty string.
  bool Escape() {
    ++pos_;
    if (AtEnd()) return false;
    char c = text_[pos_++];
    if (c == 'Q') {
      std::size_t close = text_.find("\\E", pos_);
      std::size_t end = close == std::string_view::npos ? text_.size() : close;
      // When nothing is quoted between \Q and \E, the piece matches empty.
      bool empty = end == pos_;
      pos_ = close == std::string_view::npos ? text_.size() : close + 2;
      return empty;
    }
    if ((c == 'p' || c == 'P' || c == 'x' || c == 'g' || c == 'k' || c == 'N' || c == 'o') &&
        !AtEnd() && (text_[pos_] == '{' || text_[pos_] == '<')) {
      std::size_t close = text_.find(text_[pos_] == '{' ? '}' : '>', pos_);
      pos_ = close == std::string_view::npos ? text_.size() : close + 1;
    }
    // Assertions such as \b and \A, and back-references, which may refer to an empty capture, can
    // match empty; a class such as \d cannot.
    return std::string_view("bBAzZGKgk123456789").find(c) != std::string_view::npos;
  }

  // From "[" past its "]".
  void SkipClass() {
    ++pos_;
    if (Next("^")) ++pos_;
    // A "]" right after "[" or "[^" is a member, not the end.
    if (Next("]")) ++pos_;
    while (!AtEnd() && text_[pos_] != ']') {
      if (text_[pos_] == '\\') {
        pos_ += 2;
      } else if (Next("[:")) {
        std::size_t close = text_.find(":]", pos_ + 2);
        pos_ = close == std::string_view::npos ? pos_ + 1 : close + 2;
      } else {
        ++pos_;
      }
    }
    if (!AtEnd()) ++pos_;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  bool found_ = false;
};

}  // namespace

bool RepeatsEmptyMatch(std::string_view expression) { return Reader(expression).Read(); }

}  // namespace Kest::Core::Query
