#include "core/query/unicode_classes.h"

#include <re2/re2.h>
#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>
#include <vector>

#include "core/text/pcre2_regex.h"
#include "core/text/text_compare.h"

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

// The Unicode pieces of a POSIX class that has a clear Unicode meaning; the
// others ([:punct:], [:graph:], [:print:]) stay ASCII.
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
  };
  for (const auto& [known, pieces] : kClasses) {
    if (name == known) return &pieces;
  }
  return nullptr;
}

// The general categories that case folding changes. Under ignore case a
// class matches a character when one of its case forms is a member: RE2
// folds \p{Lu} so, PCRE2 leaves property classes as they are and is given
// the folded members outright.
constexpr std::array<std::pair<std::string_view, utf8proc_category_t>, 3> kCasedCategories = {{
    {"Lu", UTF8PROC_CATEGORY_LU},
    {"Ll", UTF8PROC_CATEGORY_LL},
    {"Lt", UTF8PROC_CATEGORY_LT},
}};

// Class members (ranges of \x{...}) of the characters one of whose simple
// case forms is in the cased category; none for another name.
const std::string* FoldedMembers(std::string_view category) {
  static const std::array<std::string, kCasedCategories.size()> members = [] {
    std::array<std::string, kCasedCategories.size()> all;
    std::array<int32_t, kCasedCategories.size()> open;
    open.fill(-1);
    auto close = [&](std::size_t k, int32_t end) {
      char range[40];
      std::snprintf(range, sizeof range, open[k] == end - 1 ? "\\x{%X}" : "\\x{%X}-\\x{%X}",
                    static_cast<unsigned>(open[k]), static_cast<unsigned>(end - 1));
      all[k] += range;
      open[k] = -1;
    };
    // One bit per category: whether the character or one of its case
    // forms is in it. A form gets the bits of the character that maps to
    // it, so that both ends of a mapping agree (ß and ẞ).
    constexpr int32_t kEnd = 0x110000;
    std::vector<uint8_t> bits(kEnd);
    auto forms = [](int32_t c) {
      int32_t upper = utf8proc_toupper(c), lower = utf8proc_tolower(c);
      return std::array<int32_t, 5>{upper, lower, utf8proc_totitle(c), utf8proc_toupper(lower),
                                    utf8proc_tolower(upper)};
    };
    for (int32_t c = 0; c < kEnd; ++c) {
      for (std::size_t k = 0; k < kCasedCategories.size(); ++k) {
        if (utf8proc_category(c) == kCasedCategories[k].second) bits[c] |= 1 << k;
      }
    }
    for (int pass = 0; pass < 2; ++pass) {
      for (int32_t c = 0; c < kEnd; ++c) {
        for (int32_t form : forms(c)) {
          if (form == c) continue;
          bits[c] |= bits[form];
          bits[form] |= bits[c];
        }
      }
    }
    for (int32_t c = 0; c <= kEnd; ++c) {
      for (std::size_t k = 0; k < kCasedCategories.size(); ++k) {
        bool in = c < kEnd && (bits[c] >> k & 1);
        if (in && open[k] < 0) open[k] = c;
        if (!in && open[k] >= 0) close(k, c);
      }
    }
    return all;
  }();
  for (std::size_t k = 0; k < kCasedCategories.size(); ++k) {
    if (kCasedCategories[k].first == category) return &members[k];
  }
  return nullptr;
}

// The folded members of [:upper:] and [:lower:] (negated or not); none for
// the other classes.
const std::string* FoldedPosixMembers(std::string_view name) {
  if (name.starts_with('^')) name.remove_prefix(1);
  if (name == "upper") return FoldedMembers("Lu");
  if (name == "lower") return FoldedMembers("Ll");
  return nullptr;
}

// Whether \p{name} is a script, which PCRE2 would read as the script's
// extensions: both engines read it as the script alone.
bool IsScriptName(std::string_view name) {
  static constexpr std::string_view kCategories[] = {
      "Any", "C",  "Cc", "Cf", "Co", "Cs", "L",  "Ll", "Lm", "Lo", "Lt", "Lu", "M",
      "Mc",  "Me", "Mn", "N",  "Nd", "Nl", "No", "P",  "Pc", "Pd", "Pe", "Pf", "Pi",
      "Po",  "Ps", "S",  "Sc", "Sk", "Sm", "So", "Z",  "Zl", "Zp", "Zs"};
  for (std::string_view category : kCategories) {
    if (name == category) return false;
  }
  // RE2 knows the general categories and the scripts.
  re2::RE2::Options options;
  options.set_log_errors(false);
  return re2::RE2("\\p{" + std::string(name) + "}", options).ok();
}

// How PCRE2 is to read the property escape \p{name} or \P{name} so that it
// means what RE2 reads: a script alone, not its extensions, and with
// fold_case a cased category together with the case forms of its members.
// Inside brackets (in_class) the complement of such members cannot be
// said: none then.
std::optional<std::string> BacktrackingProperty(std::string_view escape, bool in_class,
                                                bool fold_case) {
  std::string_view body = escape.substr(2);
  if (body.size() != 1 && !(body.starts_with('{') && body.ends_with('}'))) {
    return std::string(escape);
  }
  std::string_view name = body.size() == 1 ? body : body.substr(1, body.size() - 2);
  bool complement = escape[1] == 'P';
  if (name.starts_with('^')) {
    complement = !complement;
    name.remove_prefix(1);
  }
  if (const std::string* folded = fold_case ? FoldedMembers(name) : nullptr) {
    if (!in_class) return (complement ? "[^" : "[") + *folded + "]";
    if (complement) return std::nullopt;
    return *folded;
  }
  if (IsScriptName(name)) return (complement ? "\\P{sc:" : "\\p{sc:") + std::string(name) + "}";
  return std::string(escape);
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
//   [^M\W]  is a word character not in M:   one [^M not-piece] per piece
// None when that cannot be said (a negated member as a range's end, or too
// many alternatives): each engine then reads the class its own way.
std::optional<std::string> SpellOutClass(std::string_view expression, std::size_t& i,
                                         ClassDialect dialect, bool fold_case) {
  std::size_t at = i + 1;
  bool negated = at < expression.size() && expression[at] == '^';
  if (negated) ++at;
  std::size_t members_start = at;
  std::string members;
  // A "]" first is a member.
  if (at < expression.size() && expression[at] == ']') members += expression[at++];
  std::vector<const PieceSet*> negated_members;
  // Both engines refuse a negated member as a range's end ([a-\W]); RE2
  // reads a "-" after one as itself ([\W-z]).
  bool sayable = true;
  bool after_negated = false;
  auto add_negated = [&](const PieceSet& pieces, std::size_t begin) {
    if (begin > members_start + 1 && expression[begin - 1] == '-' &&
        expression[begin - 2] != '\\') {
      sayable = false;
    }
    if (std::find(negated_members.begin(), negated_members.end(), &pieces) ==
        negated_members.end()) {
      negated_members.push_back(&pieces);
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
        add_negated(EscapePieces(escape), at);
        at += 2;
      } else if (std::string_view("wds").find(escape) != std::string_view::npos) {
        members += MembersOf(EscapePieces(escape));
        at += 2;
      } else if (escape == 'D') {
        members += "\\P{Nd}";
        at += 2;
      } else {
        std::size_t end = EscapeEnd(expression, at);
        std::string_view text = expression.substr(at, end - at);
        if ((escape == 'p' || escape == 'P') && dialect == ClassDialect::Backtracking) {
          std::optional<std::string> property = BacktrackingProperty(text, true, fold_case);
          if (!property) sayable = false;
          members += property.value_or(std::string(text));
        } else {
          members.append(text);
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
        } else if (const std::string* folded = fold_case && dialect == ClassDialect::Backtracking
                                                   ? FoldedPosixMembers(name)
                                                   : nullptr) {
          // The complement of folded members cannot stand beside others.
          if (negated_name) sayable = false;
          members += *folded;
        } else if (negated_name) {
          add_negated(*pieces, at);
        } else {
          members += MembersOf(*pieces);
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
  if (negated_members.empty()) return (negated ? "[^" : "[") + members + "]";
  if (negated && members.empty() && negated_members.size() == 1) {
    return "[" + MembersOf(*negated_members.front()) + "]";
  }
  std::vector<std::string> alternatives;
  if (!negated) {
    if (!members.empty()) alternatives.push_back("[" + members + "]");
    for (const PieceSet* pieces : negated_members) {
      alternatives.push_back("[^" + MembersOf(*pieces) + "]");
    }
  } else {
    // Every way to pick one piece of each negated member: the character is
    // in all the picked pieces and not in M.
    alternatives.push_back(members);
    for (const PieceSet* pieces : negated_members) {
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

// Copies the "{" at expression[i] and, when a count follows ({n}, {n,},
// {n,m}), the count with its leading zeros dropped: RE2 reads {03} as text
// where PCRE2 reads the count 3, as grep tools do. The end of what was
// copied.
std::size_t AppendCount(std::string_view expression, std::size_t i, std::string& out) {
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t close = expression.find('}', i + 1);
  std::string_view inside = close == std::string_view::npos
                                ? std::string_view()
                                : expression.substr(i + 1, close - i - 1);
  std::size_t comma = inside.find(',');
  std::string_view low = inside.substr(0, comma);
  std::string_view high = comma == std::string_view::npos ? "" : inside.substr(comma + 1);
  bool count = !low.empty() && std::all_of(low.begin(), low.end(), is_digit) &&
               std::all_of(high.begin(), high.end(), is_digit);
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
  out += number(low);
  if (comma != std::string_view::npos) (out += ',') += number(high);
  out += '}';
  return close + 1;
}

}  // namespace

std::optional<SpelledClasses> SpellOutClasses(std::string_view expression, ClassDialect dialect,
                                              bool fold_case) {
  SpelledClasses spelled;
  std::string& out = spelled.Expression;
  bool whole = true;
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
        std::optional<std::string> property =
            BacktrackingProperty(expression.substr(i, end - i), false, fold_case);
        if (!property) return std::nullopt;
        out += *property;
        i = end;
        continue;
      }
      out.append(expression.substr(i, end - i));
      i = end;
      continue;
    }
    if (c == '[') {
      std::size_t begin = i;
      std::optional<std::string> spelled_class = SpellOutClass(expression, i, dialect, fold_case);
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
