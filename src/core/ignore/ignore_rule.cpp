#include "core/ignore/ignore_rule.h"

#include "core/text/text_compare.h"
#include "core/text/utf8.h"

namespace Kest::Core::Ignore {
namespace {

constexpr std::string_view kWildcards = "*?[\\";

// Bytes in the UTF-8 sequence that begins with lead (1 for a stray byte).
std::size_t SequenceLength(char lead) {
  auto b = static_cast<unsigned char>(lead);
  if (b >= 0xF0) return 4;
  if (b >= 0xE0) return 3;
  if (b >= 0xC0) return 2;
  return 1;
}

// The character at i as a literal of the expression: ASCII punctuation gets
// a backslash (PCRE2 reads a backslash before any non-alphanumeric as the
// character itself); other characters stand for themselves. Returns the
// number of bytes consumed.
std::size_t AppendLiteral(std::string_view text, std::size_t i, std::string& out) {
  auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) {
    bool alphanumeric = (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
    if (!alphanumeric && b > 0x20 && b < 0x7F) out.push_back('\\');
    out.push_back(static_cast<char>(b));
    return 1;
  }
  std::size_t n = std::min(SequenceLength(text[i]), text.size() - i);
  out.append(text.substr(i, n));
  return n;
}

// The name of a "[:name:]" member of a bracket class starting at i, read as
// git's wildmatch reads it: "[:" up to the first "]", which must follow a ":".
// None when the "[" is an ordinary member.
std::optional<std::string_view> NamedClassAt(std::string_view pattern, std::size_t i) {
  if (pattern.compare(i, 2, "[:") != 0) return std::nullopt;
  std::size_t close = pattern.find(']', i + 2);
  if (close == std::string_view::npos || close < i + 3 || pattern[close - 1] != ':') {
    return std::nullopt;
  }
  return pattern.substr(i + 2, close - 1 - (i + 2));
}

// The classes git knows; the engine reads them alike, by ASCII alone.
bool IsNamedClass(std::string_view name) {
  for (std::string_view known : {"alnum", "alpha", "blank", "cntrl", "digit", "graph", "lower",
                                 "print", "punct", "space", "upper", "xdigit"}) {
    if (name == known) return true;
  }
  return false;
}

}  // namespace

std::string_view IgnoreRule::TrimUnescapedTrailingSpaces(std::string_view text) {
  while (!text.empty() && text.back() == ' ') {
    if (text.size() >= 2 && text[text.size() - 2] == '\\') break;
    text.remove_suffix(1);
  }
  return text;
}

bool IgnoreRule::HasWildcardOrEscape(std::string_view text) {
  return text.find_first_of(kWildcards) != std::string_view::npos;
}

std::optional<IgnoreRule> IgnoreRule::Parse(std::string_view line, bool ignore_case) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  IgnoreRule rule;
  rule.source_ = line;
  rule.ignore_case_ = ignore_case;
  std::string_view text = TrimUnescapedTrailingSpaces(line);
  if (text.empty() || text.front() == '#') return std::nullopt;
  if (text.front() == '!') {
    rule.negated_ = true;
    text.remove_prefix(1);
  }
  if (!text.empty() && text.back() == '/') {
    rule.directory_only_ = true;
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  }
  rule.anchored_ = text.find('/') != std::string_view::npos;
  if (!text.empty() && text.front() == '/') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;

  if (!HasWildcardOrEscape(text)) {
    rule.kind_ = RuleKind::Exact;
    rule.pattern_ = text;
  } else if (!rule.anchored_ && text.front() == '*' && !HasWildcardOrEscape(text.substr(1))) {
    rule.kind_ = RuleKind::Suffix;
    rule.pattern_ = text.substr(1);
  } else {
    rule.kind_ = RuleKind::Glob;
    Text::Pcre2Regex::Options options;
    options.IgnoreCase = ignore_case;
    rule.expression_ = std::make_shared<const Text::Pcre2Regex>(GlobToRegex(text), options);
  }
  return rule;
}

bool IgnoreRule::Matches(std::string_view relative_path, std::string_view name,
                         bool is_directory) const {
  if (directory_only_ && !is_directory) return false;
  std::string_view subject = anchored_ ? relative_path : name;
  switch (kind_) {
    case RuleKind::Exact:
      return ignore_case_ ? Text::EqualsIgnoreCase(subject, pattern_) : subject == pattern_;
    case RuleKind::Suffix:
      return ignore_case_ ? Text::EndsWithIgnoreCase(subject, pattern_)
                          : subject.ends_with(pattern_);
    case RuleKind::Glob:
      // A byte that is not UTF-8 is one character to the wildcards.
      if (Text::ValidUtf8Prefix(subject) != subject.size()) {
        return expression_->Search(Text::ReplaceEachInvalidByte(subject));
      }
      return expression_->Search(subject);
  }
  return false;
}

std::string IgnoreRule::GlobToRegex(std::string_view pattern) {
  std::string out = "^";
  std::size_t i = 0;
  if (pattern.starts_with("**/")) {
    out += "(?:.*/)?";
    i = 3;
  }
  while (i < pattern.size()) {
    char c = pattern[i];
    std::string_view rest = pattern.substr(i);
    if (c == '/' && rest.starts_with("/**/")) {
      out += "/(?:.*/)?";
      i += 4;
    } else if (c == '/' && rest == "/**") {
      out += "/.*";
      i += 3;
    } else if (c == '*') {
      while (i < pattern.size() && pattern[i] == '*') ++i;
      out += "[^/]*";
    } else if (c == '?') {
      out += "[^/]";
      ++i;
    } else if (c == '[') {
      if (auto after = TryTranslateClass(pattern, i, out)) {
        i = *after;
      } else {
        i += AppendLiteral(pattern, i, out);
      }
    } else if (c == '\\' && i + 1 < pattern.size()) {
      i += 1 + AppendLiteral(pattern, i + 1, out);
    } else {
      i += AppendLiteral(pattern, i, out);
    }
  }
  out += "$";
  return out;
}

std::optional<std::size_t> IgnoreRule::TryTranslateClass(std::string_view pattern,
                                                         std::size_t position,
                                                         std::string& output) {
  std::size_t i = position + 1;
  bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
  if (negated) ++i;
  std::size_t first = i;
  std::string members;
  // A name git does not know makes the whole pattern match nothing.
  bool unknown_name = false;
  // As in git, a "-" makes a range only after a single member: after a
  // range or a named class, or first, it is a member itself.
  bool after_single = false;
  while (i < pattern.size()) {
    char c = pattern[i];
    if (c == ']' && i != first) {
      // Neither form puts "/" inside the brackets: appended after a final
      // "-", it would turn that "-" into a range ("[^+-/]" also excludes ","
      // and "."). The lookahead keeps "/" out for both.
      if (unknown_name) {
        output += "(?!)";
      } else {
        output += negated ? "(?!/)[^" : "(?!/)[";
        output += members;
        output += "]";
      }
      return i + 1;
    }
    if (auto name = NamedClassAt(pattern, i)) {
      if (IsNamedClass(*name)) {
        members += "[:" + std::string(*name) + ":]";
      } else {
        unknown_name = true;
      }
      i += name->size() + 4;
      after_single = false;
      continue;
    }
    bool range = c == '-' && after_single && i + 1 < pattern.size() && pattern[i + 1] != ']';
    if (range) {
      members.push_back('-');
      ++i;
    }
    if (pattern[i] == '\\' && i + 1 < pattern.size()) ++i;
    // Every member is a literal with its punctuation escaped, so the engine
    // reads no syntax of its own into it ("[:", "[=", "[.", a "-").
    i += AppendLiteral(pattern, i, members);
    after_single = !range;
  }
  return std::nullopt;
}

}  // namespace Kest::Core::Ignore
