#include "core/query/regex_literal_extractor.h"

#include <utf8proc.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/text/utf8.h"

namespace Kest::Core::Query {

namespace {

using Info = RegexLiteralExtractor::Info;

// A pattern the extractor cannot read; Extract turns it into All.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Deeper group nesting than this gives All rather than risking the stack.
constexpr int kMaxNesting = 200;

Info Inexact(LiteralQuery match) { return Info{std::nullopt, std::move(match)}; }
Info EmptyString() { return Info::OfStrings({""}); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// One or more decimal digits (no sign, no blanks) that fit in 32 signed bits.
bool ParseCountNumber(std::string_view digits, std::int32_t& value) {
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), IsDigit)) return false;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return error == std::errc() && end == digits.data() + digits.size();
}

}  // namespace

Info Info::OfStrings(std::set<std::string> strings) {
  return Info{std::move(strings), LiteralQuery::All};
}

LiteralQuery Info::ToQuery(std::size_t min_length) const {
  if (!Exact) return Match;
  std::vector<std::string> strings(Exact->begin(), Exact->end());
  std::sort(strings.begin(), strings.end(), Core::Text::Utf16Less);
  std::vector<LiteralQuery> literals;
  for (const std::string& text : strings) literals.push_back(LiteralQuery::Text(text, min_length));
  return LiteralQuery::OrOf(literals);
}

// Reads the pattern from a position that only moves forward. A "character" is
// one code point (a byte, where the text is not valid UTF-8), so a character
// outside the Basic Multilingual Plane is never split into surrogate halves.
class RegexLiteralExtractor::Parser {
 public:
  Parser(std::string_view pattern, std::size_t min_length)
      : text_(pattern), min_length_(min_length) {}

  bool AtEnd() const { return position_ >= text_.size(); }

  // concatenation ("|" concatenation)*
  Info ParseAlternation() {
    std::vector<Info> branches{ParseConcatenation()};
    while (Next('|')) {
      ++position_;
      branches.push_back(ParseConcatenation());
    }
    if (branches.size() == 1) return std::move(branches.front());
    std::size_t total = 0;
    bool all_exact = true;
    for (const Info& branch : branches) {
      if (branch.Exact) {
        total += branch.Exact->size();
      } else {
        all_exact = false;
      }
    }
    if (all_exact && total <= MaxExactStrings) {
      std::set<std::string> strings;
      for (Info& branch : branches) strings.merge(*branch.Exact);
      return Info::OfStrings(std::move(strings));
    }
    std::vector<LiteralQuery> queries;
    for (const Info& branch : branches) queries.push_back(branch.ToQuery(min_length_));
    return Inexact(LiteralQuery::OrOf(queries));
  }

 private:
  // Builds the exact set while the cross product stays small; past that the
  // set found so far becomes one part of an And and a new set starts.
  Info ParseConcatenation() {
    std::set<std::string> current{""};
    std::vector<LiteralQuery> parts;
    bool flushed = false;
    while (!AtEnd() && !Next(')') && !Next('|')) {
      Info next = ParseRepetition(ParseAtom());
      if (next.Exact && current.size() * next.Exact->size() <= MaxExactStrings) {
        current = Product(std::move(current), *next.Exact);
        continue;
      }
      flushed = true;
      parts.push_back(Info::OfStrings(std::move(current)).ToQuery(min_length_));
      if (next.Exact) {
        current = std::move(*next.Exact);
      } else {
        parts.push_back(std::move(next.Match));
        current = {""};
      }
    }
    if (!flushed) return Info::OfStrings(std::move(current));
    parts.push_back(Info::OfStrings(std::move(current)).ToQuery(min_length_));
    return Inexact(LiteralQuery::AndOf(parts));
  }

  // Every head followed by every tail. A single tail, the common case of a
  // plain character, is appended in place so that long literals stay linear.
  static std::set<std::string> Product(std::set<std::string> heads,
                                       const std::set<std::string>& tails) {
    std::set<std::string> product;
    if (tails.size() == 1) {
      while (!heads.empty()) {
        auto node = heads.extract(heads.begin());
        node.value() += *tails.begin();
        product.insert(std::move(node));
      }
      return product;
    }
    for (const std::string& head : heads) {
      for (const std::string& tail : tails) product.insert(head + tail);
    }
    return product;
  }

  // Applies at most one quantifier to the atom just read.
  Info ParseRepetition(Info atom) {
    if (AtEnd()) return atom;
    Info result;
    switch (text_[position_]) {
      case '*':
        ++position_;
        result = Inexact(LiteralQuery::All);
        break;
      case '+':
        ++position_;
        result = Inexact(atom.ToQuery(min_length_));
        break;
      case '?':
        ++position_;
        if (atom.Exact && atom.Exact->size() < MaxExactStrings) {
          atom.Exact->insert("");
          result = std::move(atom);
        } else {
          result = Inexact(LiteralQuery::All);
        }
        break;
      case '{': {
        std::int32_t minimum = 0;
        // Not a count: the "{" is an ordinary character of the next atom.
        if (!TryParseCount(minimum)) return atom;
        result = Inexact(minimum == 0 ? LiteralQuery::All : atom.ToQuery(min_length_));
        break;
      }
      default: return atom;
    }
    // A lazy or possessive mark.
    if (Next('?') || Next('+')) ++position_;
    return result;
  }

  // At "{": {n}, {n,} or {n,m}; the position moves past "}" only on success.
  bool TryParseCount(std::int32_t& minimum) {
    std::size_t close = text_.find('}', position_ + 1);
    if (close == std::string_view::npos) return false;
    std::string_view inside = text_.substr(position_ + 1, close - position_ - 1);
    std::size_t comma = inside.find(',');
    if (!ParseCountNumber(inside.substr(0, comma), minimum)) return false;
    if (comma != std::string_view::npos && comma + 1 < inside.size()) {
      std::int32_t maximum = 0;
      if (!ParseCountNumber(inside.substr(comma + 1), maximum)) return false;
    }
    position_ = close + 1;
    return true;
  }

  Info ParseAtom() {
    switch (text_[position_]) {
      case '(': ++position_; return ParseGroup();
      case '[': ++position_; return ParseClass();
      case '\\': ++position_; return ParseEscape();
      case '.': ++position_; return Inexact(LiteralQuery::All);
      case '^':
      case '$': ++position_; return EmptyString();
      case '*':
      case '+':
      case '?': throw FormatError("quantifier without a target");
      default: return Info::OfStrings({TakeCharacter()});
    }
  }

  // After "(".
  Info ParseGroup() {
    if (++nesting_ > kMaxNesting) throw FormatError("groups nested too deeply");
    Info result = ParseGroupBody();
    --nesting_;
    return result;
  }

  Info ParseGroupBody() {
    if (!Next('?')) return ParseGroupInner();
    ++position_;
    if (AtEnd()) throw FormatError("unterminated group");
    char kind = text_[position_];
    if (kind == '#') {
      SkipPast(')');
      return EmptyString();
    }
    bool look_behind = kind == '<' && (NextAt(1, '=') || NextAt(1, '!'));
    if (kind == '=' || kind == '!' || look_behind) {
      // A lookaround matches no characters of its own.
      position_ += look_behind ? 2 : 1;
      ParseGroupInner();
      return EmptyString();
    }
    if (kind == ':' || kind == '>') {
      ++position_;
      return ParseGroupInner();
    }
    if (kind == '<' || kind == '\'' || (kind == 'P' && (NextAt(1, '<') || NextAt(1, '\'')))) {
      if (kind == 'P') kind = text_[++position_];
      ++position_;
      SkipPast(kind == '<' ? '>' : '\'');
      return ParseGroupInner();
    }
    // Inline options, alone or scoping a group.
    std::size_t stop = text_.find_first_of("):", position_);
    if (stop == std::string_view::npos) throw FormatError("unterminated group");
    // Anything else the engines read there (back-references, recursion,
    // subroutine calls, conditionals, branch resets) matches text of its own.
    std::string_view options = text_.substr(position_, stop - position_);
    if (!std::all_of(options.begin(), options.end(),
                     [](char c) { return IsAsciiLetter(c) || c == '-' || c == '^'; })) {
      throw FormatError("unsupported group");
    }
    // Free spacing drops blanks and # comments from the pattern: its text
    // is no longer what a match holds.
    if (options.find('x') != std::string_view::npos) throw FormatError("free spacing");
    position_ = stop + 1;
    if (text_[stop] == ')') return EmptyString();
    return ParseGroupInner();
  }

  Info ParseGroupInner() {
    Info inner = ParseAlternation();
    Expect(')');
    return inner;
  }

  // After "[". Only a short list of plain characters stays exact.
  Info ParseClass() {
    bool exact = true;
    std::vector<std::string> members;  // with repeats
    if (Next('^')) {
      exact = false;
      ++position_;
    }
    if (Next(']')) {
      members.push_back("]");
      ++position_;
    }
    for (;;) {
      if (AtEnd()) throw FormatError("unterminated class");
      char c = text_[position_];
      if (c == ']') {
        ++position_;
        break;
      }
      if (c == '\\') {
        exact = false;
        ++position_;
        // Quoted text may hold the "]" that seems to end the class.
        if (Next('Q')) throw FormatError("quoted text");
        if (!AtEnd()) TakeCharacter();
      } else if (c == '[') {
        exact = false;
        members.push_back("[");
        ++position_;
        // A POSIX class, [:alpha:], ends at its own ":]", not at the "]".
        if (Next(':') || Next('.') || Next('=')) {
          std::size_t close = text_.find(std::string{text_[position_], ']'}, position_ + 1);
          if (close != std::string_view::npos) position_ = close + 2;
        }
      } else if (c == '-' && !members.empty() && position_ + 1 < text_.size() && !NextAt(1, ']')) {
        exact = false;  // a range
        members.push_back("-");
        ++position_;
      } else {
        members.push_back(TakeCharacter());
      }
    }
    if (!exact || members.empty() || members.size() > MaxClassMembers) {
      return Inexact(LiteralQuery::All);
    }
    return Info::OfStrings(std::set<std::string>(members.begin(), members.end()));
  }

  // After a backslash.
  Info ParseEscape() {
    if (AtEnd()) throw FormatError("trailing backslash");
    char c = text_[position_];
    switch (c) {
      case 'A':
      case 'B':
      case 'G':
      case 'Z':
      case 'b':
      case 'z': ++position_; return EmptyString();
      case 't': ++position_; return Info::OfStrings({"\t"});
      case 'x': ++position_; return FromHex(2);
      case 'u': ++position_; return FromHex(4);
      case 'p':
      case 'P':
        // \p{Name}, or \pL with a one-letter name.
        ++position_;
        if (Next('{')) {
          SkipPast('}');
        } else if (!AtEnd()) {
          TakeCharacter();
        }
        return Inexact(LiteralQuery::All);
      case 'c':
        // A control character named by the next one.
        ++position_;
        if (!AtEnd()) TakeCharacter();
        return Inexact(LiteralQuery::All);
      case 'Q':
        // Quoted text up to \E: its backslashes and brackets mean themselves.
        throw FormatError("quoted text");
      case 'k':
        ++position_;
        if (Next('<') || Next('\'') || Next('{')) {
          char close = Next('<') ? '>' : Next('{') ? '}' : '\'';
          ++position_;
          SkipPast(close);
        }
        return Inexact(LiteralQuery::All);
      case 'N':
      case 'o':
        // \N{U+hhhh} and \o{ooo} name one character.
        ++position_;
        if (Next('{')) SkipPast('}');
        return Inexact(LiteralQuery::All);
      case 'g':
        // A back-reference or subroutine call, in one of several spellings.
        throw FormatError("reference");
      default: break;
    }
    if (IsDigit(c)) {
      // A back-reference or an octal escape.
      while (!AtEnd() && IsDigit(text_[position_])) ++position_;
      return Inexact(LiteralQuery::All);
    }
    if (IsAsciiLetter(c)) {
      ++position_;
      return Inexact(LiteralQuery::All);
    }
    return Info::OfStrings({TakeCharacter()});
  }

  // The next `digits` characters as a hexadecimal number: one character of
  // that 16-bit value. Blanks among them are refused: the engines end the
  // number there and read the blank as itself.
  Info FromHex(std::size_t digits) {
    if (text_.size() - position_ < digits) throw FormatError("bad hex escape");
    std::string_view number = text_.substr(position_, digits);
    if (!std::all_of(number.begin(), number.end(), IsHexDigit)) {
      throw FormatError("bad hex escape");
    }
    std::int32_t value = 0;
    std::from_chars(number.data(), number.data() + number.size(), value, 16);
    position_ += digits;
    // A lone surrogate has no UTF-8 form; what it pairs with is unknown here.
    if (value >= 0xD800 && value <= 0xDFFF) return Inexact(LiteralQuery::All);
    std::string character;
    Core::Text::AppendCodePoint(character, static_cast<char32_t>(value));
    return Info::OfStrings({std::move(character)});
  }

  void Expect(char c) {
    if (!Next(c)) throw FormatError(std::string("expected '") + c + "'");
    ++position_;
  }

  void SkipPast(char c) {
    std::size_t found = text_.find(c, position_);
    if (found == std::string_view::npos) throw FormatError(std::string("expected '") + c + "'");
    position_ = found + 1;
  }

  bool Next(char c) const { return NextAt(0, c); }
  bool NextAt(std::size_t offset, char c) const {
    return position_ + offset < text_.size() && text_[position_ + offset] == c;
  }

  std::string TakeCharacter() {
    utf8proc_int32_t code_point = 0;
    utf8proc_ssize_t length =
        utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text_.data() + position_),
                         static_cast<utf8proc_ssize_t>(text_.size() - position_), &code_point);
    std::size_t size = length > 0 ? static_cast<std::size_t>(length) : 1;
    std::string character(text_.substr(position_, size));
    position_ += size;
    return character;
  }

  std::string_view text_;
  std::size_t min_length_;
  std::size_t position_ = 0;
  int nesting_ = 0;
};

LiteralQuery RegexLiteralExtractor::Extract(std::string_view pattern, std::size_t min_length) {
  try {
    Parser parser(pattern, min_length);
    Info info = parser.ParseAlternation();
    // A ")" that closes no group stops the top level early.
    if (!parser.AtEnd()) return LiteralQuery::All;
    return info.ToQuery(min_length);
  } catch (const FormatError&) {
    return LiteralQuery::All;
  }
}

}  // namespace Kest::Core::Query
