#include "core/query/word_edges.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>

#include "core/query/regex_count.h"
#include "core/query/unicode_classes.h"
#include "core/text/text_compare.h"

namespace Kest::Core::Query {
namespace {

// Kinds of character as a bit set.
constexpr uint8_t kWord = 1;
constexpr uint8_t kNonWord = 2;
constexpr uint8_t kEither = kWord | kNonWord;

// What the matches of a piece of the expression can begin and end with.
struct Ends {
  bool Empty = true;  // whether it can match the empty string
  uint8_t First = 0;
  uint8_t Last = 0;
};

Ends OneCharacter(uint8_t kind) { return {false, kind, kind}; }

uint8_t KindOf(int32_t code_point) { return IsWordCharacter(code_point) ? kWord : kNonWord; }

// The kind of the characters in [low, high], when they share one.
uint8_t KindOfRange(int32_t low, int32_t high) {
  for (auto [from, to] : {std::pair{'0', '9'}, std::pair{'A', 'Z'}, std::pair{'a', 'z'}}) {
    if (low >= from && high <= to) return kWord;
  }
  if (high >= 0x80) return low == high ? KindOf(low) : kEither;
  for (int32_t c = low; c <= high; ++c) {
    if (IsWordCharacter(c)) return kEither;
  }
  return kNonWord;
}

// Property classes every member of which is a word character.
bool IsWordProperty(std::string_view name) {
  for (std::string_view word : {"L", "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Nd", "Pc"}) {
    if (name == word) return true;
  }
  return false;
}

// A recursive-descent read of the syntax RE2 accepts; failed_ ends it as
// soon as anything is not understood.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // The whole text; none when it is not understood. alternatives tells
  // whether a "|" stands at the top level.
  std::optional<Ends> ReadAll(bool* alternatives) {
    Ends ends = Alternation(alternatives);
    if (failed_ || pos_ != text_.size()) return std::nullopt;
    return ends;
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return text_[pos_]; }

  Ends Fail() {
    failed_ = true;
    return {};
  }

  Ends Alternation(bool* alternatives = nullptr) {
    Ends ends = Concatenation();
    while (!failed_ && !AtEnd() && Peek() == '|') {
      if (alternatives) *alternatives = true;
      ++pos_;
      Ends next = Concatenation();
      ends = {ends.Empty || next.Empty, static_cast<uint8_t>(ends.First | next.First),
              static_cast<uint8_t>(ends.Last | next.Last)};
    }
    return ends;
  }

  Ends Concatenation() {
    Ends ends;
    while (!failed_ && !AtEnd() && Peek() != '|' && Peek() != ')') {
      Ends next = Repetition(Atom());
      if (ends.Empty) ends.First |= next.First;
      ends.Last = next.Empty ? static_cast<uint8_t>(ends.Last | next.Last) : next.Last;
      ends.Empty = ends.Empty && next.Empty;
    }
    return ends;
  }

  Ends Repetition(Ends atom) {
    if (failed_ || AtEnd()) return atom;
    char c = Peek();
    if (c == '*' || c == '?') {
      ++pos_;
      atom.Empty = true;
    } else if (c == '+') {
      ++pos_;
    } else if (c == '{') {
      std::optional<RegexCount> count = ReadCount(text_, pos_);
      if (!count) return atom;
      // Engines read a count with a leading zero differently.
      if ((count->Least.size() > 1 && count->Least[0] == '0') ||
          (count->Most.size() > 1 && count->Most[0] == '0')) {
        return Fail();
      }
      pos_ = count->End;
      if (count->Least == "0") {
        if (!count->Ranged || count->Most == "0") return Fail();
        atom.Empty = true;
      }
    } else {
      return atom;
    }
    if (!AtEnd() && Peek() == '?') ++pos_;
    return atom;
  }

  Ends Atom() {
    char c = Peek();
    switch (c) {
      case '(': ++pos_; return Group();
      case '[': ++pos_; return Class();
      case '\\': ++pos_; return Escape(false);
      case '.': ++pos_; return OneCharacter(kEither);
      case '^':
      case '$': ++pos_; return {};
      case '*':
      case '+':
      case '?': return Fail();
      default: return OneCharacter(KindOf(Text::NextCodePoint(text_, pos_)));
    }
  }

  Ends Group() {
    if (!AtEnd() && Peek() == '?') {
      ++pos_;
      if (text_.substr(pos_).starts_with("P<") || text_.substr(pos_).starts_with("<")) {
        std::size_t close = text_.find('>', pos_);
        if (close == std::string_view::npos) return Fail();
        pos_ = close + 1;
      } else {
        // Flags: "(?i)" alone is empty, "(?i:" opens a group.
        while (!AtEnd() && (std::isalpha(static_cast<unsigned char>(Peek())) || Peek() == '-')) {
          ++pos_;
        }
        if (AtEnd()) return Fail();
        if (Peek() == ')') {
          ++pos_;
          return {};
        }
        if (Peek() != ':') return Fail();
        ++pos_;
      }
    }
    Ends inner = Alternation();
    if (failed_ || AtEnd() || Peek() != ')') return Fail();
    ++pos_;
    return inner;
  }

  // After "[".
  Ends Class() {
    bool negated = !AtEnd() && Peek() == '^';
    if (negated) ++pos_;
    uint8_t kind = 0;
    bool first = true;
    while (!failed_) {
      if (AtEnd()) return Fail();
      if (Peek() == ']' && !first) break;
      first = false;
      if (text_.substr(pos_).starts_with("[:")) {
        std::size_t close = text_.find(":]", pos_ + 2);
        if (close == std::string_view::npos) return Fail();
        std::string_view name = text_.substr(pos_ + 2, close - pos_ - 2);
        pos_ = close + 2;
        if (name == "alpha" || name == "upper" || name == "lower" || name == "digit" ||
            name == "alnum" || name == "word") {
          kind |= kWord;
        } else if (name == "space" || name == "blank" || name == "cntrl") {
          kind |= kNonWord;
        } else {
          // Such as [:punct:], which holds "_".
          kind |= kEither;
        }
        continue;
      }
      int32_t low = 0;
      if (Peek() == '\\') {
        ++pos_;
        std::optional<int32_t> single;
        Ends escape = Escape(true, &single);
        if (!single) {
          kind |= escape.First;
          continue;
        }
        low = *single;
      } else {
        low = Text::NextCodePoint(text_, pos_);
      }
      int32_t high = low;
      if (!AtEnd() && Peek() == '-' && pos_ + 1 < text_.size() && text_[pos_ + 1] != ']') {
        ++pos_;
        if (Peek() == '\\') {
          ++pos_;
          std::optional<int32_t> single;
          Escape(true, &single);
          if (!single) return Fail();
          high = *single;
        } else {
          high = Text::NextCodePoint(text_, pos_);
        }
      }
      if (low < 0 || high < low) return Fail();
      kind |= KindOfRange(low, high);
    }
    ++pos_;
    // Which characters a negated class leaves is not worth working out.
    return OneCharacter(negated ? kEither : kind);
  }

  // What follows \p or \x: a braced text, else the next width characters.
  std::optional<std::string_view> Argument(std::size_t width) {
    if (!AtEnd() && Peek() == '{') {
      std::size_t close = text_.find('}', pos_);
      if (close == std::string_view::npos) return std::nullopt;
      std::string_view braced = text_.substr(pos_ + 1, close - pos_ - 1);
      pos_ = close + 1;
      return braced;
    }
    std::string_view plain = text_.substr(pos_, width);
    pos_ += plain.size();
    return plain;
  }

  // After a backslash. single receives the code point of an escape that
  // stands for one character.
  Ends Escape(bool in_class, std::optional<int32_t>* single = nullptr) {
    if (AtEnd()) return Fail();
    char c = Peek();
    ++pos_;
    auto character = [&](int32_t code_point) {
      if (single) *single = code_point;
      return OneCharacter(KindOf(code_point));
    };
    switch (c) {
      case 'w':
      case 'd': return OneCharacter(kWord);
      case 'W':
      case 's': return OneCharacter(kNonWord);
      case 'D':
      case 'S': return OneCharacter(kEither);
      case 'A':
      case 'z':
        if (in_class) return Fail();
        return {};
      case 't': return character('\t');
      case 'n': return character('\n');
      case 'r': return character('\r');
      case 'f': return character('\f');
      case 'v': return character('\v');
      case 'a': return character('\a');
      case 'p':
      case 'P': {
        std::optional<std::string_view> name = Argument(1);
        if (!name) return Fail();
        return OneCharacter(c == 'p' && IsWordProperty(*name) ? kWord : kEither);
      }
      case 'x': {
        std::optional<std::string_view> digits = Argument(2);
        if (!digits || digits->empty() || digits->size() > 6) return Fail();
        int32_t code_point = 0;
        for (char d : *digits) {
          if (!std::isxdigit(static_cast<unsigned char>(d))) return Fail();
          code_point =
              code_point * 16 + (std::isdigit(static_cast<unsigned char>(d))
                                     ? d - '0'
                                     : std::tolower(static_cast<unsigned char>(d)) - 'a' + 10);
        }
        return character(code_point);
      }
      case 'Q': {
        if (in_class) return Fail();
        std::size_t close = text_.find("\\E", pos_);
        std::string_view quoted = text_.substr(
            pos_, close == std::string_view::npos ? std::string_view::npos : close - pos_);
        pos_ = close == std::string_view::npos ? text_.size() : close + 2;
        Ends ends;
        for (std::size_t i = 0; i < quoted.size();) {
          uint8_t kind = KindOf(Text::NextCodePoint(quoted, i));
          if (ends.Empty) ends.First = kind;
          ends.Last = kind;
          ends.Empty = false;
        }
        return ends;
      }
      default:
        // Punctuation stands for itself; every other letter or digit
        // (\b, \B, \C, back-references, octal) is not understood here.
        if (static_cast<unsigned char>(c) < 0x80 && std::ispunct(static_cast<unsigned char>(c))) {
          return character(c);
        }
        return Fail();
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

// The letter of the \b or \B that ends text, not an escaped backslash
// followed by the letter; none when there is none.
std::optional<char> TrailingBoundary(std::string_view text) {
  if (text.size() < 2 || text[text.size() - 2] != '\\') return std::nullopt;
  char letter = text.back();
  if (letter != 'b' && letter != 'B') return std::nullopt;
  std::size_t backslashes = 0;
  for (std::size_t i = text.size() - 1; i > 0 && text[i - 1] == '\\'; --i) ++backslashes;
  if (backslashes % 2 == 0) return std::nullopt;
  return letter;
}

// Takes a run of boundary tests off the front (or back) of text. Whether
// one was there and whether it is \B; none for a run of both kinds.
std::optional<std::pair<bool, bool>> StripRun(std::string_view& text, bool back) {
  std::optional<char> kind;
  for (;;) {
    std::optional<char> letter;
    if (back) {
      letter = TrailingBoundary(text);
    } else if (text.size() >= 2 && text[0] == '\\' && (text[1] == 'b' || text[1] == 'B')) {
      letter = text[1];
    }
    if (!letter) break;
    if (kind && *kind != *letter) return std::nullopt;
    kind = letter;
    if (back) {
      text.remove_suffix(2);
    } else {
      text.remove_prefix(2);
    }
  }
  return std::pair{kind.has_value(), kind == 'B'};
}

}  // namespace

std::optional<WordEdges> ReadWordEdges(std::string_view expression, bool whole_word) {
  WordEdges edges;
  edges.Inner = expression;
  if (whole_word) {
    edges.Leading = edges.Trailing = true;
  } else {
    std::optional<std::pair<bool, bool>> leading = StripRun(edges.Inner, false);
    std::optional<std::pair<bool, bool>> trailing = StripRun(edges.Inner, true);
    if (!leading || !trailing) return std::nullopt;
    std::tie(edges.Leading, edges.LeadingInside) = *leading;
    std::tie(edges.Trailing, edges.TrailingInside) = *trailing;
    if (!edges.Leading && !edges.Trailing) return std::nullopt;
    // What looked like a trailing test may be quoted text.
    if (edges.Trailing && expression.find("\\Q") != std::string_view::npos) return std::nullopt;
  }
  bool alternatives = false;
  std::optional<Ends> ends = Reader(edges.Inner).ReadAll(&alternatives);
  // Without the wrapping group a boundary belongs to one alternative only.
  if (!ends || ends->Empty || (alternatives && !whole_word)) return std::nullopt;
  if (edges.Leading && (ends->First == kEither || ends->First == 0)) return std::nullopt;
  if (edges.Trailing && (ends->Last == kEither || ends->Last == 0)) return std::nullopt;
  edges.FirstIsWord = ends->First == kWord;
  edges.LastIsWord = ends->Last == kWord;
  return edges;
}

}  // namespace Kest::Core::Query
