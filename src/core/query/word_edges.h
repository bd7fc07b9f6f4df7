#pragma once
// Word boundaries (\b) and their negations (\B) at the edges of an
// expression, for RE2 over lines beyond ASCII: RE2 reads both by ASCII
// alone, but when every match of the rest of the expression begins (or
// ends) with the same kind of character, either is a test of the one
// character before (or after) the match, which RE2 can read by consuming it.

#include <optional>
#include <string_view>

namespace Kest::Core::Query {

struct WordEdges {
  // The expression without its edge boundaries.
  std::string_view Inner;
  bool Leading = false;
  bool Trailing = false;
  // Whether the edge's test is \B rather than \b.
  bool LeadingInside = false;
  bool TrailingInside = false;
  // Whether every match of Inner begins, and ends, with a word character
  // (as \w means it); otherwise with a character that is none. Only the
  // sides with a boundary are known.
  bool FirstIsWord = false;
  bool LastIsWord = false;

  // Whether the character before a match of Inner, and the one after it,
  // must be word characters for the edge's test to hold; when not, the
  // line's start (or end) passes it too, as no word character stands there.
  bool WordBefore() const { return LeadingInside == FirstIsWord; }
  bool WordAfter() const { return TrailingInside == LastIsWord; }
};

// The edges of "\b(?:" expression ")\b" when whole_word, else of the
// expression itself with a leading and/or trailing run of \b or of \B (a
// run of one kind tests once; both kinds at one edge are left to the other
// engine). None when a \b or \B stands anywhere else, when Inner can match
// the empty string, or when a side with a boundary may hold either kind of
// character: the read is quick and says none whenever it is unsure.
std::optional<WordEdges> ReadWordEdges(std::string_view expression, bool whole_word);

}  // namespace Kest::Core::Query
