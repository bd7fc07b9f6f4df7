#include "core/query/unicode_classes.h"

#include <utf8proc.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "core/query/regex_count.h"
#include "core/text/pcre2_regex.h"
#include "core/text/text_compare.h"
#include "core/text/utf8.h"

namespace Kest::Core::Query {
namespace {

// RE2 reads \C as one byte and PCRE2 as one code unit; both can end a match
// inside a character, which no line offset can report.
constexpr std::string_view kSingleByteMessage =
    "\\C (a single byte) is not supported; use . for one character";

// A set of characters as a union of pieces, each of which a bracket class
// can also name by its complement: what a class needs to say "not this set"
// alongside other members.
struct Piece {
  std::string_view Members;
  std::string_view Complement;
};
using PieceSet = std::vector<Piece>;

const PieceSet& WordPieces() {
  static const PieceSet pieces = {
      {"\\p{L}", "\\P{L}"}, {"\\p{Mn}", "\\P{Mn}"}, {"\\p{Nd}", "\\P{Nd}"}, {"\\p{Pc}", "\\P{Pc}"}};
  return pieces;
}
const PieceSet& SpacePieces() {
  static const PieceSet pieces = {
      {"\\t-\\r\\x{85}", "\\x{0}-\\x{8}\\x{e}-\\x{84}\\x{86}-\\x{10ffff}"}, {"\\p{Z}", "\\P{Z}"}};
  return pieces;
}
const PieceSet& DigitPieces() {
  static const PieceSet pieces = {{"\\p{Nd}", "\\P{Nd}"}};
  return pieces;
}

std::string MembersOf(const PieceSet& pieces) {
  std::string members;
  for (const Piece& piece : pieces) members += piece.Members;
  return members;
}

// The end of a "\x{...}", "\p{...}" or "\Q...\E" starting at i, or of the
// two-character escape there.
std::size_t EscapeEnd(std::string_view expression, std::size_t i) {
  char kind = expression[i + 1];
  if (kind == 'Q') {
    std::size_t end = expression.find("\\E", i + 2);
    return end == std::string_view::npos ? expression.size() : end + 2;
  }
  if (std::string_view("xpPogkN").find(kind) != std::string_view::npos &&
      i + 2 < expression.size() && expression[i + 2] == '{') {
    std::size_t end = expression.find('}', i + 3);
    return end == std::string_view::npos ? expression.size() : end + 1;
  }
  return i + 2;
}

// The pieces of a POSIX class: Unicode ones where it has a clear Unicode
// meaning, while [:punct:], [:graph:] and [:print:] stay ASCII. Those are
// spelled out too: PCRE2 leaves the characters past U+00FF out of a
// negated one ([:^punct:]) in a class that also holds a property.
const PieceSet* PosixPieces(std::string_view name) {
  static const std::pair<std::string_view, PieceSet> kClasses[] = {
      {"alpha", {{"\\p{L}", "\\P{L}"}}},
      {"upper", {{"\\p{Lu}", "\\P{Lu}"}}},
      {"lower", {{"\\p{Ll}", "\\P{Ll}"}}},
      {"digit", DigitPieces()},
      {"alnum", {{"\\p{L}", "\\P{L}"}, {"\\p{Nd}", "\\P{Nd}"}}},
      {"word", WordPieces()},
      {"space", SpacePieces()},
      {"blank", {{"\\t", "\\x{0}-\\x{8}\\x{a}-\\x{10ffff}"}, {"\\p{Zs}", "\\P{Zs}"}}},
      {"cntrl", {{"\\p{Cc}", "\\P{Cc}"}}},
      {"xdigit", {{"0-9A-Fa-f", "\\x{0}-/:-@G-`g-\\x{10ffff}"}}},
      {"punct",
       {{"\\x{21}-\\x{2f}\\x{3a}-\\x{40}\\x{5b}-\\x{60}\\x{7b}-\\x{7e}",
         "\\x{0}-\\x{20}0-9A-Za-z\\x{7f}-\\x{10ffff}"}}},
      {"graph", {{"\\x{21}-\\x{7e}", "\\x{0}-\\x{20}\\x{7f}-\\x{10ffff}"}}},
      {"print", {{"\\x{20}-\\x{7e}", "\\x{0}-\\x{1f}\\x{7f}-\\x{10ffff}"}}},
  };
  for (const auto& [known, pieces] : kClasses) {
    if (name == known) return &pieces;
  }
  return nullptr;
}

// The sets of characters that match one another ignoring case, as both
// engines match literals: those with one simple case folding (ſ, s and S;
// µ, μ and Μ). Full folding joins the same characters, and also the few
// whose simple folding the full one leaves out (ẞ and ß), while İ and ı,
// which fold only by Turkish rules, stay alone. Only sets of two or more.
const std::vector<std::vector<int32_t>>& FoldSets() {
  static const std::vector<std::vector<int32_t>> sets = [] {
    std::map<std::u32string, std::vector<int32_t>> by_folding;
    for (int32_t c = 0; c < 0x110000; ++c) {
      if (utf8proc_get_property(c)->casefold_seqindex == UINT16_MAX) continue;
      utf8proc_int32_t folded[4];
      int boundary = 0;
      utf8proc_ssize_t length = utf8proc_decompose_char(c, folded, 4, UTF8PROC_CASEFOLD, &boundary);
      if (length < 1 || length > 4) continue;
      std::u32string key(folded, folded + length);
      std::vector<int32_t>& set = by_folding[key];
      // A single character that others fold to folds to itself.
      if (set.empty() && length == 1) set.push_back(folded[0]);
      set.push_back(c);
    }
    std::vector<std::vector<int32_t>> all;
    for (auto& [key, set] : by_folding) {
      if (set.size() > 1) all.push_back(std::move(set));
    }
    return all;
  }();
  return sets;
}

// A range of characters between which no more than this many members lie
// is named as one: the members may be named again, and a class of
// alternating cases (U+0100 to U+017F) stays one range, which keeps PCRE2's
// compiled program within its size limit when the class is repeated.
constexpr int32_t kMaxBridge = 64;

// Class members (\x{...}) of the characters outside the class of members
// whose case forms lie in it: what RE2 adds to a class ignoring case and
// PCRE2 adds only to literal members, not to properties. Asked of PCRE2's
// own reading of the members, so that the two add up to RE2's set.
std::string FoldedExtra(const std::string& members) {
  static std::mutex mutex;
  static std::map<std::string, std::string> known;
  std::lock_guard lock(mutex);
  if (auto found = known.find(members); found != known.end()) return found->second;
  Text::Pcre2Regex regex("[" + members + "]", {});
  auto is_member = [&](int32_t c) {
    std::string text;
    Text::AppendCodePoint(text, static_cast<char32_t>(c));
    return regex.Search(text);
  };
  std::vector<int32_t> outside;
  for (const std::vector<int32_t>& set : FoldSets()) {
    std::vector<int32_t> others;
    bool meets = false;
    for (int32_t c : set) {
      if (is_member(c)) {
        meets = true;
      } else {
        others.push_back(c);
      }
    }
    if (meets) outside.insert(outside.end(), others.begin(), others.end());
  }
  std::sort(outside.begin(), outside.end());
  std::string extra;
  auto name = [&](int32_t first, int32_t last) {
    char range[40];
    std::snprintf(range, sizeof range, first == last ? "\\x{%X}" : "\\x{%X}-\\x{%X}",
                  static_cast<unsigned>(first), static_cast<unsigned>(last));
    extra += range;
  };
  for (std::size_t k = 0; k < outside.size();) {
    int32_t first = outside[k], last = first;
    for (++k; k < outside.size() && outside[k] - last <= kMaxBridge; ++k) {
      bool bridged = true;
      for (int32_t c = last + 1; c < outside[k] && bridged; ++c) bridged = is_member(c);
      if (!bridged) break;
      last = outside[k];
    }
    name(first, last);
  }
  return known.emplace(members, std::move(extra)).first->second;
}

// The members of a class that PCRE2 reads ignoring case as RE2 does when
// fold_case: PCRE2 folds no property, so their case forms are named.
std::string Folded(const std::string& members, bool fold_case) {
  return fold_case ? members + FoldedExtra(members) : members;
}

// Whether PCRE2 knows the name as a script's, under any of the names and
// spellings it accepts (Katakana, Kana, katakana).
bool IsScriptName(std::string_view name) {
  static std::mutex mutex;
  static std::map<std::string, bool, std::less<>> known;
  std::lock_guard lock(mutex);
  if (auto found = known.find(name); found != known.end()) return found->second;
  bool script = true;
  try {
    Text::Pcre2Regex("\\p{sc:" + std::string(name) + "}", {});
  } catch (const Text::RegexParseError&) {
    script = false;
  }
  return known.emplace(std::string(name), script).first->second;
}

// A property escape (\p{name}, \P{name}, \pL) as PCRE2 is to read it so
// that it means what RE2 reads: the class members of its set and whether
// the escape names that set's complement. A script is the script alone,
// not its extensions, and with fold_case the set takes in the case forms
// of its members. None for what is no property escape.
struct PropertySet {
  std::string Members;
  bool Complement = false;
};
std::optional<PropertySet> BacktrackingProperty(std::string_view escape, bool fold_case) {
  std::string_view body = escape.substr(2);
  if (body.size() != 1 && !(body.starts_with('{') && body.ends_with('}'))) return std::nullopt;
  std::string_view name = body.size() == 1 ? body : body.substr(1, body.size() - 2);
  PropertySet set;
  set.Complement = escape[1] == 'P';
  if (name.starts_with('^')) {
    set.Complement = !set.Complement;
    name.remove_prefix(1);
  }
  set.Members = (IsScriptName(name) ? "\\p{sc:" : "\\p{") + std::string(name) + "}";
  set.Members = Folded(set.Members, fold_case);
  return set;
}

const PieceSet& EscapePieces(char escape) {
  switch (escape) {
    case 'w':
    case 'W': return WordPieces();
    case 'd':
    case 'D': return DigitPieces();
    default: return SpacePieces();
  }
}

std::string BoundaryLookAround(bool boundary) {
  std::string word = WordClass(false);
  return boundary ? "(?:(?<=" + word + ")(?!" + word + ")|(?<!" + word + ")(?=" + word + "))"
                  : "(?:(?<=" + word + ")(?=" + word + ")|(?<!" + word + ")(?!" + word + "))";
}

// More alternatives than this for one negated class with negated members
// ([^\W\S...]) are left to each engine.
constexpr std::size_t kMaxAlternatives = 64;

// The bracket class that starts at expression[i] == '[', spelled out; i
// moves past its "]" either way. A negated member (\W, \S, [:^alpha:])
// cannot stand in a class beside others, so such a class becomes an
// alternation:
//   [M\W]   is M or not a word character:   (?:[M]|[^word])
//   [^M\W]  is a word character not in M:   for RE2 one [^M not-piece] per
//           piece, for PCRE2 (?![M])[word]
// None when that cannot be said (a negated member as a range's end, or too
// many alternatives): each engine then reads the class its own way. With
// fold_case (the class ignores case) PCRE2 is given the case forms of its
// properties' members, and for a negated member the complement of that
// set. Such sets hold every case form of their members already: PCRE2
// reads them in (?-i:...), as folding them again would only make its
// program larger, past its limit once the class is repeated.
std::optional<std::string> SpellOutClass(std::string_view expression, std::size_t& i,
                                         ClassDialect dialect, bool fold_case) {
  bool backtracking = dialect == ClassDialect::Backtracking;
  bool fold = backtracking && fold_case;
  std::size_t at = i + 1;
  bool negated = at < expression.size() && expression[at] == '^';
  if (negated) ++at;
  std::size_t members_start = at;
  std::string members;
  // For PCRE2 ignoring case, the sets that hold their case forms.
  std::string closed;
  std::string& sets = fold ? closed : members;
  // A "]" first is a member.
  if (at < expression.size() && expression[at] == ']') members += expression[at++];
  // RE2 says a negated member by its pieces, PCRE2 by its set's members.
  std::vector<const PieceSet*> negated_pieces;
  std::vector<std::string> negated_sets;
  // Both engines refuse a negated member as a range's end ([a-\W]); RE2
  // reads a "-" after one as itself ([\W-z]).
  bool sayable = true;
  bool after_negated = false;
  auto add_negated = [&](const PieceSet* pieces, const std::string& set, std::size_t begin) {
    if (begin > members_start + 1 && expression[begin - 1] == '-' &&
        expression[begin - 2] != '\\') {
      sayable = false;
    }
    if (backtracking) {
      if (std::find(negated_sets.begin(), negated_sets.end(), set) == negated_sets.end()) {
        negated_sets.push_back(set);
      }
    } else if (std::find(negated_pieces.begin(), negated_pieces.end(), pieces) ==
               negated_pieces.end()) {
      negated_pieces.push_back(pieces);
    }
    after_negated = true;
  };
  while (at < expression.size() && expression[at] != ']') {
    char c = expression[at];
    if (std::exchange(after_negated, false) && c == '-') {
      members += "\\-";
      ++at;
      continue;
    }
    if (c == '\\' && at + 1 < expression.size()) {
      char escape = expression[at + 1];
      if (escape == 'W' || escape == 'S') {
        const PieceSet& pieces = EscapePieces(escape);
        add_negated(&pieces, MembersOf(pieces), at);
        at += 2;
      } else if (std::string_view("wds").find(escape) != std::string_view::npos) {
        sets += MembersOf(EscapePieces(escape));
        at += 2;
      } else if (escape == 'D') {
        members += "\\P{Nd}";
        at += 2;
      } else {
        std::size_t end = EscapeEnd(expression, at);
        std::string_view text = expression.substr(at, end - at);
        std::optional<PropertySet> property;
        if ((escape == 'p' || escape == 'P') && backtracking) {
          property = BacktrackingProperty(text, fold);
        }
        if (!property) {
          members.append(text);
        } else if (property->Complement) {
          add_negated(nullptr, property->Members, at);
        } else {
          sets += property->Members;
        }
        at = end;
      }
      continue;
    }
    if (expression.compare(at, 2, "[:") == 0) {
      std::size_t end = expression.find(":]", at + 2);
      if (end != std::string_view::npos) {
        std::string_view name = expression.substr(at + 2, end - at - 2);
        bool negated_name = name.starts_with('^');
        const PieceSet* pieces = PosixPieces(negated_name ? name.substr(1) : name);
        if (!pieces) {
          members.append(expression.substr(at, end + 2 - at));
        } else if (negated_name) {
          add_negated(pieces, Folded(MembersOf(*pieces), fold), at);
        } else {
          sets += Folded(MembersOf(*pieces), fold);
        }
        at = end + 2;
        continue;
      }
    }
    members += c;
    ++at;
  }
  std::size_t begin = i;
  i = std::min(at + 1, expression.size());
  // Unterminated: the engines report it.
  if (at == expression.size()) return std::string(expression.substr(begin));
  if (!sayable) return std::nullopt;
  if (backtracking) {
    auto exact = [](const std::string& text) { return "(?-i:" + text + ")"; };
    if (!negated) {
      // In M, in a set, or outside one of the negated sets.
      std::vector<std::string> alternatives;
      if (!members.empty()) alternatives.push_back("[" + members + "]");
      if (!closed.empty()) alternatives.push_back(exact("[" + closed + "]"));
      for (const std::string& set : negated_sets) alternatives.push_back(exact("[^" + set + "]"));
      if (alternatives.size() == 1) return alternatives.front();
      std::string spelled = "(?:" + alternatives.front();
      for (std::size_t k = 1; k < alternatives.size(); ++k) spelled += "|" + alternatives[k];
      return spelled + ")";
    }
    // Outside M and the sets, inside every negated set: tests ahead, then
    // one character of the last.
    std::string tests, last;
    if (!negated_sets.empty()) {
      if (!members.empty()) tests += "(?![" + members + "])";
      if (!closed.empty()) tests += exact("(?![" + closed + "])");
      for (std::size_t k = 0; k + 1 < negated_sets.size(); ++k) {
        tests += exact("(?=[" + negated_sets[k] + "])");
      }
      last = exact("[" + negated_sets.back() + "]");
    } else if (closed.empty()) {
      return "[^" + members + "]";
    } else if (!members.empty()) {
      tests = exact("(?![" + closed + "])");
      last = "[^" + members + "]";
    } else {
      return exact("[^" + closed + "]");
    }
    return tests.empty() ? last : "(?:" + tests + last + ")";
  }
  if (negated_pieces.empty()) return (negated ? "[^" : "[") + members + "]";
  if (negated && members.empty() && negated_pieces.size() == 1) {
    return "[" + MembersOf(*negated_pieces.front()) + "]";
  }
  std::vector<std::string> alternatives;
  if (!negated) {
    if (!members.empty()) alternatives.push_back("[" + members + "]");
    for (const PieceSet* pieces : negated_pieces) {
      alternatives.push_back("[^" + MembersOf(*pieces) + "]");
    }
  } else {
    // Every way to pick one piece of each negated member: the character is
    // in all the picked pieces and not in M.
    alternatives.push_back(members);
    for (const PieceSet* pieces : negated_pieces) {
      if (alternatives.size() * pieces->size() > kMaxAlternatives) return std::nullopt;
      std::vector<std::string> next;
      for (const std::string& so_far : alternatives) {
        for (const Piece& piece : *pieces) next.push_back(so_far + std::string(piece.Complement));
      }
      alternatives = std::move(next);
    }
    for (std::string& alternative : alternatives) alternative = "[^" + alternative + "]";
  }
  if (alternatives.size() == 1) return alternatives.front();
  std::string spelled = "(?:" + alternatives.front();
  for (std::size_t k = 1; k < alternatives.size(); ++k) spelled += "|" + alternatives[k];
  return spelled + ")";
}

// A flag group at the start of text, "(?flags)" or "(?flags:": its length,
// whether it opens a group and whether case is ignored after it, from
// ignore_case before it. None for any other group.
struct FlagGroup {
  std::size_t Length = 0;
  bool OpensGroup = false;
  bool IgnoreCase = false;
};
std::optional<FlagGroup> ReadFlagGroup(std::string_view text, bool ignore_case) {
  if (!text.starts_with("(?")) return std::nullopt;
  bool on = true;
  for (std::size_t at = 2; at < text.size(); ++at) {
    char c = text[at];
    if (c == ')' || c == ':') {
      if (at == 2) return std::nullopt;
      return FlagGroup{at + 1, c == ':', ignore_case};
    }
    if (c == '-') {
      on = false;
    } else if (c == '^') {
      ignore_case = false;
    } else if (!std::isalpha(static_cast<unsigned char>(c))) {
      return std::nullopt;
    } else if (c == 'i') {
      ignore_case = on;
    }
  }
  return std::nullopt;
}

// Copies the "{" at expression[i] and, when a count follows ({n}, {n,},
// {n,m}), the count with its leading zeros dropped: RE2 reads {03} as text
// where PCRE2 reads the count 3, as grep tools do. The end of what was
// copied.
std::size_t AppendCount(std::string_view expression, std::size_t i, std::string& out) {
  std::optional<RegexCount> count = ReadCount(expression, i);
  if (!count) {
    out += '{';
    return i + 1;
  }
  auto number = [](std::string_view digits) {
    std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? digits.substr(0, digits.empty() ? 0 : 1)
                                           : digits.substr(first);
  };
  out += '{';
  out += number(count->Least);
  if (count->Ranged) (out += ',') += number(count->Most);
  out += '}';
  return count->End;
}

}  // namespace

std::optional<SpelledClasses> SpellOutClasses(std::string_view expression, ClassDialect dialect,
                                              bool ignore_case) {
  SpelledClasses spelled;
  std::string& out = spelled.Expression;
  bool whole = true;
  // Whether case is ignored here, and what it was outside each open group.
  bool fold = ignore_case;
  std::vector<bool> outer_folds;
  for (std::size_t i = 0; i < expression.size();) {
    char c = expression[i];
    if (c == '\\' && i + 1 < expression.size()) {
      char escape = expression[i + 1];
      if (escape == 'C') throw Text::RegexParseError(std::string(kSingleByteMessage));
      if (std::string_view("wWdDsS").find(escape) != std::string_view::npos) {
        bool negated = escape == 'W' || escape == 'D' || escape == 'S';
        out += (negated ? "[^" : "[") + MembersOf(EscapePieces(escape)) + "]";
        i += 2;
        continue;
      }
      if (escape == 'b' || escape == 'B') {
        spelled.HasBoundary = true;
        if (dialect == ClassDialect::Backtracking) {
          out += BoundaryLookAround(escape == 'b');
          i += 2;
          continue;
        }
      }
      std::size_t end = EscapeEnd(expression, i);
      if ((escape == 'p' || escape == 'P') && dialect == ClassDialect::Backtracking) {
        if (std::optional<PropertySet> property =
                BacktrackingProperty(expression.substr(i, end - i), fold)) {
          std::string set = (property->Complement ? "[^" : "[") + property->Members + "]";
          out += fold ? "(?-i:" + set + ")" : set;
          i = end;
          continue;
        }
      }
      out.append(expression.substr(i, end - i));
      i = end;
      continue;
    }
    if (c == '[') {
      std::size_t begin = i;
      std::optional<std::string> spelled_class = SpellOutClass(expression, i, dialect, fold);
      // Without it the result is none, but the rest may still hold \C.
      whole = whole && spelled_class;
      if (spelled_class) {
        out += *spelled_class;
      } else {
        out.append(expression.substr(begin, i - begin));
      }
      continue;
    }
    if (c == '{') {
      i = AppendCount(expression, i, out);
      continue;
    }
    if (c == '(') {
      std::optional<FlagGroup> flags = ReadFlagGroup(expression.substr(i), fold);
      // "(?i)" sets the flag for the rest of the enclosing group.
      if (flags && !flags->OpensGroup) {
        fold = flags->IgnoreCase;
        out.append(expression.substr(i, flags->Length));
        i += flags->Length;
        continue;
      }
      outer_folds.push_back(fold);
      if (flags) fold = flags->IgnoreCase;
    } else if (c == ')' && !outer_folds.empty()) {
      fold = outer_folds.back();
      outer_folds.pop_back();
    }
    out += c;
    ++i;
  }
  if (!whole) return std::nullopt;
  return spelled;
}

std::string WordClass(bool negated) {
  return (negated ? "[^" : "[") + MembersOf(WordPieces()) + "]";
}

bool IsWordCharacter(int32_t code_point) {
  if (code_point < 0) return false;
  if (code_point < 0x80) {
    return (code_point >= 'a' && code_point <= 'z') || (code_point >= 'A' && code_point <= 'Z') ||
           (code_point >= '0' && code_point <= '9') || code_point == '_';
  }
  switch (utf8proc_category(code_point)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_PC: return true;
    default: return false;
  }
}

bool IsWordBoundary(std::string_view line, std::size_t offset) {
  bool after = false;
  if (offset < line.size()) {
    std::size_t i = offset;
    after = IsWordCharacter(Text::NextCodePoint(line, i));
  }
  bool before = false;
  if (offset > 0) {
    // Back to the byte that leads the character before offset.
    std::size_t lead = offset - 1;
    while (lead > 0 && offset - lead < 4 &&
           (static_cast<unsigned char>(line[lead]) & 0xC0) == 0x80) {
      --lead;
    }
    std::size_t i = lead;
    int32_t code_point = Text::NextCodePoint(line, i);
    before = i == offset && IsWordCharacter(code_point);
  }
  return before != after;
}

}  // namespace Kest::Core::Query
