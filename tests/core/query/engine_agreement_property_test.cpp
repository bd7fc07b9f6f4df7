// Random patterns mean the same whichever engine runs them. Each pattern is
// matched as typed and with "(?!\x{1})" after it: a look-ahead that no line
// here can fail but that RE2 cannot read, so the second form runs on PCRE2
// alone. Both must give the same lines and spans, over a whole text (the
// path of file contents) and line by line (the path of names).
//
// The draw is fixed by its seed; KEST_AGREEMENT_CASES asks for more cases
// (and KEST_AGREEMENT_SEED for another draw) when hunting for splits.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/query/search_pattern.h"
#include "core/text/pcre2_regex.h"

namespace Kest::Core::Query {
namespace {

// Letters whose case forms differ between mappings and folding (ı İ µ ſ
// U+0345 ß K-sign), letters of other scripts, a character of the Common
// script that Katakana and Hiragana extend to (ー), punctuation that is a
// word character (_), digits of two scripts, spaces.
const std::vector<std::string>& Lines() {
  static const std::vector<std::string> lines = {
      "xay",
      "xAy",
      "\u0131",
      "\u0130",
      "\u00b5",
      "\u017f",
      "\u0345",
      "x\u03a3y",
      "x\u30fcy",
      "\u00e9 _",
      "a e",
      "Stra\u00dfe STRASSE stra\u00dfe",
      "\u01c4\u01c5\u01c6 dz",
      "K k \u212a",
      "\u03c3\u03c2\u03a3 \u03b9\u0399\u1fbe",
      "12 \u0663\u0664 x2",
      "Hello, World! (a-b) [c]",
      "foo_bar-baz.qux",
      "\u0130stanbul \u0131i Ii",
      " \t x",
      "",
      "\u6f22\u5b57 \u304b\u306a \u30ab\u30ca",
      "\u0645\u0631\u062d\u0628\u0627 a\u0640b",
      "x_y x-y x\u00b2y",
      "\u00c0\u00c9\u00ce \u00e0\u00e9\u00ee",
      "\u00b5s \u03bcS \u039c",
      "-\u00e9-x- --",
      "\u00e9\u00e9__ \u00e9 -",
      "\u2014\u00e9s\u2014 \u00b2",
  };
  return lines;
}

// Draws patterns from a small grammar of what both engines read.
class PatternGrammar {
 public:
  explicit PatternGrammar(uint32_t seed) : random_(seed) {}

  std::string Pattern() {
    std::string pattern = Pick({"", "", "", "", "(?i)", "(?-i)"});
    // Boundary tests at the edges, which RE2 makes around its matches.
    if (pattern.empty() && Below(3) == 0) return Edge() + Sequence(0) + Edge();
    return pattern + Alternation(0);
  }

  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(random_() % n); }

 private:
  std::string Pick(std::initializer_list<const char*> choices) {
    return *(choices.begin() + Below(static_cast<uint32_t>(choices.size())));
  }

  std::string Edge() { return Pick({"", "\\b", "\\B", "\\B", "\\B\\B", "\\b\\B"}); }

  std::string Alternation(int depth) {
    std::string text = Sequence(depth);
    while (Below(5) == 0) text += "|" + Sequence(depth);
    return text;
  }

  std::string Sequence(int depth) {
    std::string text;
    for (uint32_t n = 1 + Below(4); n > 0; --n) text += Repeated(depth);
    return text;
  }

  std::string Repeated(int depth) {
    // PCRE2 repeats no anchor.
    if (Below(8) == 0) return Pick({"\\b", "\\B", "^", "$"});
    std::string atom = Atom(depth);
    if (Below(3) != 0) return atom;
    return atom + Pick({"?", "*", "+", "??", "*?", "+?", "{2}", "{1,}", "{0,2}", "{1,3}"});
  }

  std::string Atom(int depth) {
    switch (Below(depth < 2 ? 8 : 6)) {
      case 0:
      case 1: return Literal();
      case 2: return Escape();
      case 3: return Class();
      case 4: return ".";
      case 5: return Property();
      default: return Pick({"(", "(?:", "(?i:", "(?-i:"}) + Alternation(depth + 1) + ")";
    }
  }

  std::string Literal() {
    return Pick({"x",      "y",      "a",      "A",      "e",      "s",      "S",
                 "k",      "i",      "I",      "\u0131", "\u0130", "\u00b5", "\u017f",
                 "\u03a3", "\u03c3", "\u00df", "\u00e9", "\u30fc", "_",      "-",
                 " ",      "2",      "\\.",    ","});
  }

  std::string Escape() { return Pick({"\\w", "\\W", "\\d", "\\D", "\\s", "\\S"}); }

  std::string Property() {
    return Pick({"\\p", "\\p", "\\P"}) + "{" +
           Pick({"Lu",       "Ll",   "Lt",    "L",      "Mn",   "Nd",       "P",
                 "Greek",    "Grek", "greek", "Latin",  "Latn", "Katakana", "Kana",
                 "katakana", "Han",  "Hani",  "Arabic", "Arab", "Common",   "Inherited"}) +
           "}";
  }

  std::string Posix() {
    return std::string("[:") + Pick({"", "", "^"}) +
           Pick({"alpha", "upper", "lower", "digit", "alnum", "word", "space", "punct"}) + ":]";
  }

  std::string Class() {
    std::string text = Below(3) == 0 ? "[^" : "[";
    for (uint32_t n = 1 + Below(3); n > 0; --n) {
      switch (Below(5)) {
        case 0: text += Pick({"a-z", "A-Z", "0-9", "x", "_", "\u00e9", "\u03a3", "\\-"}); break;
        case 1: text += Escape(); break;
        case 2: text += Property(); break;
        default: text += Posix(); break;
      }
    }
    return text + "]";
  }

  std::mt19937 random_;
};

struct Place {
  int32_t Line, Start, End;
  bool operator==(const Place&) const = default;
};

std::string Show(const std::vector<Place>& places) {
  std::string text;
  for (const Place& place : places) {
    text += "(" + std::to_string(place.Line) + "," + std::to_string(place.Start) + "," +
            std::to_string(place.End) + ")";
  }
  return text.empty() ? "none" : text;
}

std::vector<Place> MatchText(const SearchPattern& pattern, const std::string& text) {
  std::vector<LineMatch> sink;
  pattern.Match(text, 1000, &sink);
  std::vector<Place> places;
  for (const LineMatch& match : sink) places.push_back({match.Line, match.Start, match.End});
  return places;
}

int EnvNumber(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value ? std::atoi(value) : fallback;
}

void Compare(const SearchPattern& linear, const SearchPattern& backtracking,
             const std::string& text, const std::string& label) {
  std::vector<Place> expected = MatchText(backtracking, text);
  std::vector<Place> actual = MatchText(linear, text);
  if (actual != expected) {
    for (std::size_t i = 0; i < Lines().size(); ++i) {
      const std::string& line = Lines()[i];
      std::vector<Place> alone = MatchText(linear, line);
      std::vector<Place> forced_alone = MatchText(backtracking, line);
      EXPECT_EQ(Show(alone), Show(forced_alone)) << label << ", line '" << line << "'";
    }
    ADD_FAILURE() << label << ": over the whole text " << Show(actual) << " as typed, "
                  << Show(expected) << " on the backtracking engine";
    return;
  }
  for (const std::string& line : Lines()) {
    SearchPattern::Hit hit = linear.FirstMatch(line);
    SearchPattern::Hit forced_hit = backtracking.FirstMatch(line);
    EXPECT_EQ(hit, forced_hit) << label << ", name '" << line << "'";
  }
}

TEST(EngineAgreementProperty, RandomPatternsMeanTheSameInBothEngines) {
  int cases = EnvNumber("KEST_AGREEMENT_CASES", 300);
  PatternGrammar grammar(static_cast<uint32_t>(EnvNumber("KEST_AGREEMENT_SEED", 27)));
  std::string text;
  for (const std::string& line : Lines()) text += line + "\n";
  int drawn = 0, compared = 0;
  for (int n = 0; n < cases; ++n) {
    std::string typed = grammar.Pattern();
    uint32_t mode_pick = grammar.Below(3);
    CaseMode mode = mode_pick == 0   ? CaseMode::Smart
                    : mode_pick == 1 ? CaseMode::Insensitive
                                     : CaseMode::Sensitive;
    bool whole_word = grammar.Below(6) == 0;
    // A pattern without metacharacters is a plain substring, compared by
    // the upper-case mapping rather than by either engine's folding.
    if (typed.find_first_of(SearchPattern::MetaCharacters) == std::string::npos) continue;
    ++drawn;
    std::string forced = typed + "(?!\\x{1})";
    std::string label = "pattern '" + typed + "', case " +
                        (mode == CaseMode::Smart         ? "smart"
                         : mode == CaseMode::Insensitive ? "-i"
                                                         : "-s") +
                        (whole_word ? ", -w" : "");
    std::optional<SearchPattern> linear, backtracking;
    std::string linear_error, backtracking_error;
    try {
      linear.emplace(SearchPattern::Create(typed, false, mode, whole_word));
    } catch (const std::invalid_argument& error) {
      linear_error = error.what();
    }
    try {
      backtracking.emplace(SearchPattern::Create(forced, false, mode, whole_word));
    } catch (const std::invalid_argument& error) {
      backtracking_error = error.what();
    }
    if (!linear && !backtracking) continue;
    ASSERT_EQ(linear.has_value(), backtracking.has_value())
        << label << ": only one form compiles: " << linear_error << backtracking_error;
    try {
      Compare(*linear, *backtracking, text, label);
    } catch (const Text::RegexTimeoutError&) {
      // Nested repeats that backtracking cannot finish in time leave
      // nothing to compare with (RE2 never times out).
      continue;
    }
    ++compared;
  }
  // The grammar yields patterns both engines read; most must be compared.
  EXPECT_GT(compared, drawn * 9 / 10);
}

}  // namespace
}  // namespace Kest::Core::Query
