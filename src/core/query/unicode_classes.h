#pragma once
// One meaning of \w, \d, \s, their negations and \b on every line and in
// both engines: the Unicode one. RE2 knows these escapes by ASCII alone and
// PCRE2 by its own Unicode tables, so the expression spells them out as
// Unicode property classes that both engines read alike:
//   \w  letters (L), non-spacing marks (Mn), decimal digits (Nd) and
//       connector punctuation (Pc)
//   \d  decimal digits (Nd)
//   \s  tab, line feed, vertical tab, form feed, carriage return, U+0085
//       and the separators (Z)
// and the POSIX classes alike ([[:alpha:]] is \p{L}); those without a clear
// Unicode meaning ([:punct:], [:graph:], [:print:]) are spelled out as the
// ASCII sets they are in both engines. A negated member in a bracket class ([^\W_], [x\S],
// [[:^alpha:]]) means the negation of the spelled-out set, as alone.
// Counts are read as numbers in both engines: x{03} is x{3}.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Kest::Core::Query {

struct SpelledClasses {
  std::string Expression;
  // Whether the expression holds \b or \B, which RE2 can only read by
  // ASCII: such an expression needs PCRE2 on a line beyond ASCII.
  bool HasBoundary = false;
};

enum class ClassDialect {
  Linear,        // for RE2: \b and \B kept, ASCII
  Backtracking,  // for PCRE2: \b and \B spelled out as look-around too
};

// None when a bracket class with a negated member cannot be spelled out (it
// ends a range, or the class needs too many alternatives): each engine then
// keeps its own reading. Throws Text::RegexParseError for \C, which matches
// a single byte.
//
// For PCRE2 a script property (\p{Han}, \p{Hani}, \p{han}) is the script
// alone, as RE2 reads it, not the script's extensions. Where case is
// ignored (ignore_case, or an inline (?i) in its scope) a property or POSIX
// class also matches the case forms of its members, as RE2 folds it and as
// both engines fold literals: PCRE2 is given those forms outright. A
// negated one (\P{Lu}, [[:^lower:]]) is the complement of that folded set.
std::optional<SpelledClasses> SpellOutClasses(std::string_view expression, ClassDialect dialect,
                                              bool ignore_case = false);

// The bracket class of the word characters as \w means them, or of every
// other character, in the syntax both engines read.
std::string WordClass(bool negated);

// Whether the code point is a word character as \w means it.
bool IsWordCharacter(int32_t code_point);

// Whether a word starts or ends at the byte offset of a UTF-8 line: the
// characters on either side differ in being word characters (nothing
// beyond the line's ends is one).
bool IsWordBoundary(std::string_view line, std::size_t offset);

}  // namespace Kest::Core::Query
