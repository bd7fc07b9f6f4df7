#include "core/query/unicode_classes.h"

#include <re2/re2.h>
#include <utf8proc.h>

#include <array>
#include <cstdio>
#include <utility>
#include <vector>

#include "core/text/text_compare.h"

namespace Kest::Core::Query {
namespace {

constexpr std::string_view kWordMembers = "\\p{L}\\p{Mn}\\p{Nd}\\p{Pc}";
constexpr std::string_view kSpaceMembers = "\\t-\\r\\x{85}\\p{Z}";
constexpr std::string_view kDigitMembers = "\\p{Nd}";

// The end of a "\x{...}", "\p{...}" or "\Q...\E" starting at i, or of the
// two-character escape there.
std::size_t EscapeEnd(std::string_view expression, std::size_t i) {
  char kind = expression[i + 1];
  if (kind == 'Q') {
    std::size_t end = expression.find("\\E", i + 2);
    return end == std::string_view::npos ? expression.size() : end + 2;
  }
  if ((kind == 'x' || kind == 'p' || kind == 'P') && i + 2 < expression.size() &&
      expression[i + 2] == '{') {
    std::size_t end = expression.find('}', i + 3);
    return end == std::string_view::npos ? expression.size() : end + 1;
  }
  return i + 2;
}

// The Unicode members of a POSIX class that has a clear Unicode meaning;
// the others ([:punct:], [:graph:], [:print:], negated ones) stay ASCII.
std::optional<std::string_view> PosixMembers(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kClasses[] = {
      {"alpha", "\\p{L}"},      {"upper", "\\p{Lu}"},       {"lower", "\\p{Ll}"},
      {"digit", kDigitMembers}, {"alnum", "\\p{L}\\p{Nd}"}, {"word", kWordMembers},
      {"space", kSpaceMembers}, {"blank", "\\t\\p{Zs}"},    {"cntrl", "\\p{Cc}"},
      {"xdigit", "0-9A-Fa-f"},
  };
  for (const auto& [known, members] : kClasses) {
    if (name == known) return members;
  }
  return std::nullopt;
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

std::string Members(char escape) {
  switch (escape) {
    case 'w':
    case 'W': return std::string(kWordMembers);
    case 'd':
    case 'D': return std::string(kDigitMembers);
    default: return std::string(kSpaceMembers);
  }
}

std::string BoundaryLookAround(bool boundary) {
  std::string word = WordClass(false);
  return boundary ? "(?:(?<=" + word + ")(?!" + word + ")|(?<!" + word + ")(?=" + word + "))"
                  : "(?:(?<=" + word + ")(?=" + word + ")|(?<!" + word + ")(?!" + word + "))";
}

}  // namespace

std::optional<SpelledClasses> SpellOutClasses(std::string_view expression, ClassDialect dialect,
                                              bool fold_case) {
  SpelledClasses spelled;
  std::string& out = spelled.Expression;
  // Inside brackets: where the class's members begin, for "[" "\W" "]";
  // npos outside.
  constexpr std::size_t kOutside = std::string_view::npos;
  std::size_t class_members = kOutside;
  for (std::size_t i = 0; i < expression.size();) {
    char c = expression[i];
    if (c == '\\' && i + 1 < expression.size()) {
      char escape = expression[i + 1];
      bool negated = escape == 'W' || escape == 'D' || escape == 'S';
      if (std::string_view("wWdDsS").find(escape) != std::string_view::npos) {
        if (class_members == kOutside) {
          out += negated ? "[^" + Members(escape) + "]" : "[" + Members(escape) + "]";
        } else if (escape == 'D') {
          out += "\\P{Nd}";
        } else if (!negated) {
          out += Members(escape);
        } else if (expression.compare(i + 2, 1, "]") == 0 && class_members == i &&
                   out.back() == '[') {
          // "[\W]" alone: the class is the negation.
          out += "^" + Members(escape);
        } else {
          return std::nullopt;
        }
        i += 2;
        continue;
      }
      if (class_members == kOutside && (escape == 'b' || escape == 'B')) {
        spelled.HasBoundary = true;
        if (dialect == ClassDialect::Backtracking) {
          out += BoundaryLookAround(escape == 'b');
          i += 2;
          continue;
        }
      }
      std::size_t end = EscapeEnd(expression, i);
      std::string_view body = expression.substr(i + 2, end - i - 2);
      if ((escape == 'p' || escape == 'P') && dialect == ClassDialect::Backtracking &&
          (body.size() == 1 || (body.starts_with('{') && body.ends_with('}')))) {
        std::string_view name = body.size() == 1 ? body : body.substr(1, body.size() - 2);
        bool complement = escape == 'P';
        if (name.starts_with('^')) {
          complement = !complement;
          name.remove_prefix(1);
        }
        const std::string* folded = fold_case ? FoldedMembers(name) : nullptr;
        if (folded && class_members == kOutside) {
          out += (complement ? "[^" : "[") + *folded + "]";
        } else if (folded && !complement) {
          out += *folded;
        } else if (folded) {
          return std::nullopt;
        } else if (IsScriptName(name)) {
          out += complement ? "\\P{sc:" : "\\p{sc:";
          out += std::string(name) + "}";
        } else {
          out.append(expression.substr(i, end - i));
        }
        i = end;
        continue;
      }
      out.append(expression.substr(i, end - i));
      i = end;
      continue;
    }
    if (class_members == kOutside && c == '[') {
      out += c;
      ++i;
      if (i < expression.size() && expression[i] == '^') out += expression[i++];
      class_members = i;
      // A "]" first is a member.
      if (i < expression.size() && expression[i] == ']') out += expression[i++];
      continue;
    }
    if (class_members != kOutside && c == '[' && expression.compare(i, 2, "[:") == 0) {
      std::size_t end = expression.find(":]", i + 2);
      if (end != std::string_view::npos) {
        std::string_view name = expression.substr(i + 2, end - i - 2);
        std::optional<std::string_view> members = PosixMembers(name);
        const std::string* folded = nullptr;
        if (dialect == ClassDialect::Backtracking && fold_case && members) {
          if (name == "upper") folded = FoldedMembers("Lu");
          if (name == "lower") folded = FoldedMembers("Ll");
        }
        if (folded) {
          out += *folded;
        } else {
          out.append(members ? *members : expression.substr(i, end + 2 - i));
        }
        i = end + 2;
        continue;
      }
    }
    if (class_members != kOutside && c == ']') class_members = kOutside;
    out += c;
    ++i;
  }
  return spelled;
}

std::string WordClass(bool negated) {
  return (negated ? "[^" : "[") + std::string(kWordMembers) + "]";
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
