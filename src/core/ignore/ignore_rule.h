#pragma once
// One line of an ignore file in the gitignore format, and the test whether a
// file or folder matches it. Plain lines compare strings; "*" followed by a
// plain text tests the end of the name; only the rest become regular
// expressions, compiled once, when the line is parsed.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/text/pcre2_regex.h"

namespace Kest::Core::Ignore {

class IgnoreRule {
 public:
  enum class RuleKind { Exact = 0, Suffix = 1, Glob = 2 };

  // None when the line holds no pattern (blank, a comment, or nothing left
  // after "!" and the slashes). Throws Text::RegexParseError when the engine
  // rejects a bracket class (a reversed range such as z-a). Rules compare
  // ignoring case unless told otherwise: ignore files compare as the file
  // system's names do, as git does there.
  static std::optional<IgnoreRule> Parse(std::string_view line, bool ignore_case = true);

  // relative_path uses "/" separators; name is its last component.
  bool Matches(std::string_view relative_path, std::string_view name, bool is_directory) const;

  // The whole-subject expression of a glob: "*" and "?" never cross a "/",
  // "**/" at the start and "/**/" inside stand for any number of folders,
  // a trailing "/**" for everything below.
  static std::string GlobToRegex(std::string_view pattern);
  // Translates the bracket class opening at position into output; gives the
  // position after its "]", or none when the class is never closed. Named
  // classes ("[:digit:]") mean what they mean to git, by ASCII alone.
  static std::optional<std::size_t> TryTranslateClass(std::string_view pattern,
                                                      std::size_t position, std::string& output);
  static std::string_view TrimUnescapedTrailingSpaces(std::string_view text);
  static bool HasWildcardOrEscape(std::string_view text);

  // Exact: the whole text; Suffix: the text after the leading "*"; Glob: empty.
  const std::string& Pattern() const { return pattern_; }
  // Glob rules only.
  const Text::Pcre2Regex* Expression() const { return expression_.get(); }
  // The line without its trailing carriage returns; the rule's text form.
  const std::string& Source() const { return source_; }
  RuleKind Kind() const { return kind_; }
  bool Negated() const { return negated_; }
  bool DirectoryOnly() const { return directory_only_; }
  // Matched against the path relative to the rule file's folder rather than
  // the name alone.
  bool Anchored() const { return anchored_; }

 private:
  IgnoreRule() = default;

  std::string pattern_;
  std::shared_ptr<const Text::Pcre2Regex> expression_;
  std::string source_;
  RuleKind kind_ = RuleKind::Exact;
  bool negated_ = false;
  bool directory_only_ = false;
  bool anchored_ = false;
  bool ignore_case_ = true;
};

}  // namespace Kest::Core::Ignore
